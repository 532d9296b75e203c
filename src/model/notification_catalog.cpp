/*
 * Turns notification codes into notices with a message and an action, and checks existing notices
 * against the same wording. The catalog in use comes from a JSON file in the resources folder,
 * read once; if that file cannot be found, read or decoded, the table compiled in here serves
 * instead. The two are not merged, so a code absent from a valid file counts as unknown even if
 * the table has it. The overloads that take a catalog do the work, and the short forms supply the
 * shared one.
 */
#include "model/notification_catalog.h"

#include <fstream>
#include <iterator>

#include "model/json_reader.h"
#include "platform/executable_path.h"

namespace velkano {

using nlohmann::json;

namespace {

// A catalog is a few kilobytes; anything far larger is not ours.
constexpr std::uintmax_t kMaxCatalogBytes = 4 * 1024 * 1024;

// One table row, held as plain character pointers so that the table can be constexpr.
// makeBuiltInCatalog turns the rows into the entries that lookups use.
struct BuiltInCode {
  const char* code;
  const char* action;
  const char* severity;
  const char* trigger;
  const char* message;
};

// Rows are positional: code, action, severity, trigger, message. In this table "refuse" goes with
// "blocking" and "strict" with "warning". The prefix of a code does not tell its action:
// strict_failed is a refusal. isConsistent compares messages exactly, so rewording one here makes
// notices that carry the old text inconsistent with this catalog.
constexpr BuiltInCode kBuiltInCodes[] = {
    {"encryption_owner", "proceed", "info", "owner password",
     "This PDF is encrypted with an owner/permissions password only. Processing removes the "
     "encryption; the output will no longer be protected by the original password."},
    {"encryption_user", "refuse", "blocking", "user password",
     "This PDF requires an open password (user password). Velkano does not accept passwords "
     "and cannot process this file; no output was created."},
    {"signature_invalidated", "proceed", "warning", "digital signature",
     "This PDF contains a digital signature. Any content change invalidates the original "
     "signature; the output will not contain a valid signature."},
    {"strict_unsupported_font", "strict", "warning", "unsupported font",
     "The target text uses a font that Precision does not support (not embedded or missing "
     "ToUnicode). Velkano switched to Strict mode; the redaction may not be complete."},
    {"strict_region_rasterized", "strict", "warning", "region needs rasterization",
     "The selected region contains image pixels or a font that Precision cannot safely "
     "verify. Velkano rasterized the selected page; text on that page will no longer be "
     "selectable."},
    {"strict_size_limit", "strict", "warning", "size limit",
     "Redacting this document would increase its size beyond the 25% limit. Velkano used "
     "Strict mode (full-page rasterization) to keep the output within bounds; text on "
     "redacted pages will no longer be selectable."},
    {"strict_ocr_layer", "strict", "warning", "OCR hit over image",
     "A target hit is in an invisible text layer over image content. Velkano rasterized the "
     "page so the hit box could be removed at pixel level, and will release the file only if "
     "the pixels actually changed."},
    // Raised when the chosen text style's marks can only be drawn by rasterizing. Without an
    // entry its notice would carry the bare code as its message and the action "proceed"
    // although the pages were rasterized, and the record's notification check ("Notification
    // messages match the bundled catalog.") would fail for a run that did what was asked. So
    // the catalog, built in and shipped, holds it like every other code the runs raise.
    {"strict_requested", "strict", "warning", "text style needs rasterization",
     "The selected text style needs Strict processing. Velkano rasterized the affected pages; "
     "text on those pages will no longer be selectable."},
    {"strict_vector_content", "strict", "warning", "vector content under region",
     "The selected region covers vector drawing (a path, shading or pattern) that "
     "Precision cannot remove. Velkano rasterized the selected page; text on that page "
     "will no longer be selectable."},
    {"strict_font_rebuild", "strict", "warning", "font rebuild",
     "A font that lost glyphs could not be rebuilt safely: its program is damaged or of a "
     "kind Precision does not subset. Velkano rasterized the affected pages; text on those "
     "pages will no longer be selectable."},
    {"strict_output_changed", "strict", "warning", "output changed outside the marks",
     "Precision changed what it had to keep (page boxes, rotation or the text of a page "
     "outside the marks). Velkano rasterized the marked pages instead; text on those pages "
     "will no longer be selectable."},
    {"strict_reading_disagreement", "strict", "warning", "readers disagree",
     "On some pages the text that Velkano reads from the fonts differs from what its "
     "verifier reads, so removal could not be proven there. Velkano rasterized those pages "
     "with every place either reader finds a target marked; text on those pages will no "
     "longer be selectable."},
    {"pixel_verification_uncertain", "refuse", "blocking", "pixel removal not proven",
     "Pixel removal could not be proven for an OCR hit. Velkano withheld the output; no file "
     "was written. Draw a region over the visible content and export again."},
    {"forbidden_permissions", "refuse", "blocking", "permissions",
     "This PDF's permission settings do not allow copying or extraction. Velkano refused to "
     "process it to avoid violating those restrictions; no output was created."},
    {"malformed_repaired", "proceed", "warning", "malformed",
     "This PDF is structurally damaged and was repaired before processing. Repair may alter "
     "page content; please review the output."},
    {"reject_unreadable", "refuse", "blocking", "unreadable",
     "This PDF could not be safely parsed. Velkano refused to process it; no output was "
     "created."},
    {"strict_failed", "refuse", "blocking", "strict failed",
     "Strict processing could not safely complete: the target text is still extractable. "
     "Velkano did not export the file; no output was created."},
};

// English is both the default locale and the only copy, so event() finds a message for a built-in
// code without its fallback.
CatalogFile makeBuiltInCatalog() {
  CatalogFile catalog{"1.0", "en", {}};
  for (const BuiltInCode& c : kBuiltInCodes) {
    catalog.codes.emplace(c.code,
                          CatalogEntry{c.action, c.severity, c.trigger, {{"en", c.message}}});
  }
  return catalog;
}

// A missing or mistyped member throws out of here, which makes decode give up the whole catalog
// instead of skipping the entry.
CatalogEntry decodeEntry(const json& value, const std::string& path) {
  JsonReader::requireObject(value, path);
  CatalogEntry entry;
  entry.action = JsonReader::requireString(value, "action", path);
  entry.severity = JsonReader::requireString(value, "severity", path);
  entry.trigger = JsonReader::requireString(value, "trigger", path);
  entry.copy = JsonReader::stringMap(JsonReader::requireMember(value, "copy", path),
                                     JsonReader::child(path, "copy"));
  return entry;
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const CatalogFile& NotificationCatalog::builtInCatalog() {
  static const CatalogFile catalog = makeBuiltInCatalog();
  return catalog;
}

// Loads on the first call only. A file changed later has no effect until the program restarts, so
// notices made and checked in one run use the same texts.
const CatalogFile& NotificationCatalog::catalog() {
  static const CatalogFile inUse = load();
  return inUse;
}

// With the executable in /opt/app/bin this gives
// /opt/app/bin/../resources/notifications.catalog.json. An empty executable folder gives an empty
// path, which load() answers with the built-in catalog.
std::filesystem::path NotificationCatalog::resourcePath() {
  std::filesystem::path folder = executableDirectory();
  if (folder.empty()) {
    return {};
  }
  return folder / ".." / "resources" / "notifications.catalog.json";
}

CatalogFile NotificationCatalog::load() {
  std::filesystem::path path = resourcePath();
  if (path.empty()) {
    return builtInCatalog();
  }
  return loadFrom(path);
}

// The failures handled here end in a copy of the built-in catalog, and the caller is not told
// which of the two it received.
CatalogFile NotificationCatalog::loadFrom(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload answers false for a missing file or a failed lookup instead of
  // throwing.
  if (!std::filesystem::is_regular_file(path, ec)) {
    return builtInCatalog();
  }
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  // Checked before reading, so a file reported as too large is not pulled into memory. A size of
  // exactly 4 MiB still passes.
  if (ec || size > kMaxCatalogBytes) {
    return builtInCatalog();
  }
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened leaves the stream failed without end of file, and is caught
  // here.
  if (!in.good() && !in.eof()) {
    return builtInCatalog();
  }
  std::optional<CatalogFile> decoded = decode(text);
  return decoded ? *decoded : builtInCatalog();
}

// All or nothing: the first JsonReadError discards what was decoded so far. Paths such as
// "codes.strict_failed.copy" go into the error's message, which is dropped in the catch below.
std::optional<CatalogFile> NotificationCatalog::decode(std::string_view text) {
  try {
    json root = JsonReader::parse(text);
    JsonReader::requireObject(root, "");
    CatalogFile catalog;
    catalog.catalog_version = JsonReader::requireString(root, "catalog_version", "");
    catalog.default_locale = JsonReader::requireString(root, "default_locale", "");
    const json& codes = JsonReader::requireMember(root, "codes", "");
    JsonReader::requireObject(codes, "codes");
    for (auto it = codes.begin(); it != codes.end(); ++it) {
      catalog.codes.emplace(it.key(),
                            decodeEntry(it.value(), JsonReader::child("codes", it.key())));
    }
    return catalog;
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

NotificationEvent NotificationCatalog::event(const std::string& code,
                                             const std::optional<std::string>& detail) {
  return event(catalog(), code, detail);
}

bool NotificationCatalog::isConsistent(const std::vector<NotificationEvent>& events) {
  return isConsistent(catalog(), events);
}

NotificationEvent NotificationCatalog::event(const CatalogFile& catalog,
                                             const std::string& code,
                                             const std::optional<std::string>& detail) {
  // This is the complete answer for an unknown code: the code doubles as the message and the
  // action is "proceed". For a known code the action, and the message where there is copy, are
  // overwritten below.
  NotificationEvent notice{code, code, "proceed", "en", detail};
  auto found = catalog.codes.find(code);
  if (found == catalog.codes.end()) {
    return notice;
  }
  const CatalogEntry& entry = found->second;
  notice.action = entry.action;
  // English is tried first whatever the catalog's default locale is, then the default locale. With
  // neither present, the message stays the bare code.
  if (auto en = entry.copy.find("en"); en != entry.copy.end()) {
    notice.message = en->second;
  } else if (auto fallback = entry.copy.find(catalog.default_locale);
             fallback != entry.copy.end()) {
    notice.message = fallback->second;
  }
  return notice;
}

// A notice passes when its code is in the catalog, its action matches, and its message equals the
// copy for the notice's own locale. The detail is not compared, and an empty list passes. A notice
// that event() made for an unknown code fails against the same catalog, because the code is not
// found.
bool NotificationCatalog::isConsistent(const CatalogFile& catalog,
                                       const std::vector<NotificationEvent>& events) {
  for (const NotificationEvent& notice : events) {
    auto found = catalog.codes.find(notice.code);
    if (found == catalog.codes.end() || found->second.action != notice.action) {
      return false;
    }
    auto copy = found->second.copy.find(notice.locale);
    if (copy == found->second.copy.end() || copy->second != notice.message) {
      return false;
    }
  }
  return true;
}

}  // namespace velkano
