/*
 * Turns the preflight report, the optional audit and the blocked flag into the strings, colours
 * and lists that the row and the popover show. No state is kept here, so the functions can be
 * called in any order. One list of cleanup categories feeds both the summary and the chips, so the
 * two agree on their counts. Attention, colour and badge are worked out from the same conditions,
 * which keeps a green row free of a badge.
 */
#include "ui/file_check_text.h"

#include "platform/number_text.h"
#include "state/refusal_text.h"

namespace velkano {

namespace {

constexpr const char* kNothingFound = "Nothing found";

// The suffix is appended as it stands, so callers bring their own leading space: 3 and " hidden"
// give "3 hidden".
std::string counted(std::int64_t n, const char* suffix) {
  return NumberText::integer(n) + suffix;
}

// Here the words come without a leading space, unlike the suffix overload above.
std::string counted(std::int64_t n, const char* one, const char* many) {
  return NumberText::counted(n, one, many);
}

}  // namespace

std::string FileCheckText::fileCheckVerdict(SupportMode mode) {
  switch (mode) {
    case SupportMode::precision:
      return "Precise redaction possible";
    case SupportMode::strictOnly:
      return "Strict fallback required";
    case SupportMode::refuse:
      return "Will be refused";
  }
  // Reached only for a value outside the enumerators. Falling back to the refusal text keeps an
  // unknown mode from being announced as exportable.
  return "Will be refused";
}

UiColor FileCheckText::verdictColor(SupportMode mode) {
  switch (mode) {
    case SupportMode::precision:
      return UiColor::green;
    case SupportMode::strictOnly:
      return UiColor::orange;
    case SupportMode::refuse:
      return UiColor::red;
  }
  // The same fallback as the verdict text, so wording and colour stay in step for an unknown mode.
  return UiColor::red;
}

std::vector<CleanupCheck> FileCheckText::cleanupChecks(const std::optional<DocumentAudit>& audit) {
  // An empty list means that there is no inventory, while six zero counts mean one without such
  // items. The summary then reads "Nothing to strip" and leaves out the "clear" part.
  if (!audit) {
    return {};
  }
  const DocumentAudit& a = *audit;
  // Yes/no findings add one to their category: 2 annotations, 3 form fields and XFA give 6. The
  // order here is the order of the chips.
  return {
      {"Document info / XMP", a.metadataItemCount()},
      {"Annotations & forms", a.annotations + a.formFields + (a.xfa ? 1 : 0)},
      {"Attachments & scripts", a.attachments + (a.hasJavaScript ? 1 : 0)},
      {"Layers & thumbnails", a.hiddenLayers + a.thumbnails},
      {"OCR text layer", a.ocrPages},
      // Any number of end-of-file markers past the first is one thing to strip.
      {"Incremental updates", a.hasIncrementalUpdates() ? 1 : 0},
  };
}

std::string FileCheckText::fileCheckSummary(const PreflightReport& preflight,
                                            const std::optional<DocumentAudit>& audit) {
  if (RefusalText::refused(preflight)) {
    // Why, not what an export would strip: there will be no export.
    return fileCheckVerdict(preflight.support.mode) + " · " + RefusalText::headline(preflight);
  }
  std::int64_t toStrip = 0;
  std::int64_t clear = 0;
  // Counts categories, not the things in them: 5 attachments and 2 OCR pages with all else at zero
  // give "2 to strip · 4 checks clear".
  for (const CleanupCheck& check : cleanupChecks(audit)) {
    (check.count > 0 ? toStrip : clear) += 1;
  }
  std::string text = fileCheckVerdict(preflight.support.mode) + " · ";
  text += toStrip > 0 ? counted(toStrip, " to strip") : std::string("Nothing to strip");
  if (clear > 0) {
    text += " · " + NumberText::integer(clear) + (clear == 1 ? " check" : " checks") + " clear";
  }
  return text;
}

// False only for a precise, unencrypted, unsigned file without a block, which is also when the
// badge is absent. A condition added here needs a matching badge.
bool FileCheckText::fileCheckNeedsAttention(const PreflightReport& preflight, bool blocked) {
  return blocked || preflight.encrypted || preflight.signed_ ||
         preflight.support.mode != SupportMode::precision;
}

UiColor FileCheckText::fileCheckColor(const PreflightReport& preflight, bool blocked) {
  if (!fileCheckNeedsAttention(preflight, blocked)) {
    return UiColor::green;
  }
  // Something needs attention by now. Red is kept for files that cannot be exported; Strict,
  // encryption or a signature alone give orange.
  return blocked || preflight.support.mode == SupportMode::refuse ? UiColor::red : UiColor::orange;
}

// The first matching reason wins, so the order of the tests is the priority: a blocked, encrypted
// file that needs Strict shows only "Export blocked".
std::optional<std::string> FileCheckText::fileCheckBadge(const PreflightReport& preflight,
                                                         bool blocked) {
  if (blocked) {
    return "Export blocked";
  }
  if (preflight.support.mode == SupportMode::refuse) {
    return "Refused";
  }
  if (preflight.support.mode == SupportMode::strictOnly) {
    return "Needs Strict";
  }
  if (preflight.encrypted) {
    return "Encrypted";
  }
  if (preflight.signed_) {
    return "Signature will be invalidated";
  }
  return std::nullopt;
}

std::string FileCheckText::accessibilityLabel(const PreflightReport& preflight,
                                              const std::optional<DocumentAudit>& audit,
                                              bool blocked) {
  std::string label = fileCheckSummary(preflight, audit);
  if (std::optional<std::string> badge = fileCheckBadge(preflight, blocked)) {
    label += ". " + *badge;
  }
  return label + ". Show file check details";
}

std::vector<InventoryFact> FileCheckText::fileInventoryFacts(
    const PreflightReport& preflight,
    const std::optional<DocumentAudit>& audit) {
  const Support& support = preflight.support;
  // Gives one or two facts and returns early. Going on would fill the usual list from defaults and
  // claim things such as "Nothing found" about contents nobody could read.
  if (RefusalText::unreadable(preflight)) {
    // Nothing was read: only what is known, and why.
    std::vector<InventoryFact> known;
    if (preflight.encrypted) {
      known.push_back({"Encryption", true, UiColor::orange, "Encrypted"});
    }
    known.push_back(
        {"Outcome", true, UiColor::red, "Refused · " + RefusalText::headline(preflight)});
    return known;
  }
  // A missing inventory counts as zero everywhere.
  const DocumentAudit a = audit.value_or(DocumentAudit{});
  // The popover adds the badges in this order. In each entry the flag and the value test the same
  // condition, so an active badge does not carry an inactive text.
  std::vector<InventoryFact> facts{
      {"Encryption", preflight.encrypted, UiColor::orange,
       preflight.encrypted ? "Encrypted" : "Not encrypted"},
      {"Digital signature", preflight.signed_, UiColor::red,
       preflight.signed_ ? "Signed; will be invalidated" : "No signature"},
      {"Forms", a.formFields > 0, UiColor::blue,
       a.formFields > 0 ? counted(a.formFields, "field", "fields") + (a.xfa ? " · XFA" : "")
                        : kNothingFound},
      {"Attachments", a.attachments > 0, UiColor::blue,
       a.attachments > 0 ? counted(a.attachments, "attachment", "attachments") : kNothingFound},
      {"Hidden layers", a.hiddenLayers > 0, UiColor::purple,
       a.hiddenLayers > 0 ? counted(a.hiddenLayers, " hidden") : kNothingFound},
      {"OCR text layer", a.ocrPages > 0, UiColor::teal,
       a.ocrPages > 0 ? counted(a.ocrPages, "suspected page", "suspected pages") : kNothingFound},
      {"Needs Strict", support.mode == SupportMode::strictOnly, UiColor::orange,
       support.mode == SupportMode::strictOnly ? "Yes · " + support.reason_code : "No"},
  };
  // A file that could be read but is still refused keeps the full list above and gets the reason
  // as an extra entry.
  if (support.mode == SupportMode::refuse) {
    facts.push_back(
        {"Outcome", true, UiColor::red, "Refused · " + RefusalText::headline(preflight)});
  }
  if (!preflight.encrypted && !preflight.signed_ && support.mode == SupportMode::precision &&
      (!audit || !audit->hasFindings())) {
    facts.push_back({"Risk", false, UiColor::green, "Nothing to clean up"});
  }
  return facts;
}

std::string FileCheckText::pagesText(std::int64_t pages) {
  return counted(pages, "page", "pages");
}

// A chip picks its symbol with the same threshold of 1, so change both together or text and symbol
// will disagree.
std::string FileCheckText::chipValue(const CleanupCheck& check) {
  return check.count >= 1 ? "Will strip · " + NumberText::integer(check.count) : kNothingFound;
}

}  // namespace velkano
