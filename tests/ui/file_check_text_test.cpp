/*
 * Checks the wording, badges, colours and counts of the file check, and the column arithmetic of
 * the adaptive grid, without opening a window. The two builders at the top make a preflight report
 * and an audit with no findings; each test then changes the fields it is about and passes both to
 * the static functions of FileCheckText. The report decides the verdict and any refusal, while the
 * optional audit supplies the counts of things to strip. Whether the export is blocked is passed
 * in separately and affects the badge, colour and attention but not the summary.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/notification_catalog.h"
#include "ui/adaptive_grid_layout.h"
#include "ui/file_check_text.h"

namespace velkano {
namespace {

using T = FileCheckText;

// The defaults describe a readable three-page file that is neither encrypted nor signed. Detail
// and notifications stay empty, so a test that needs a more specific refusal text sets them
// afterwards. Zero pages is used for files whose content could not be read.
PreflightReport report(SupportMode mode,
                       bool encrypted = false,
                       bool signedFile = false,
                       std::string reason = "ok",
                       std::int64_t pages = 3) {
  PreflightReport r;
  r.pageCount = pages;
  r.encrypted = encrypted;
  r.signed_ = signedFile;
  r.support = Support{mode, std::move(reason), std::nullopt};
  return r;
}

// A clean audit is not all zeros: the marker count starts at 1, and only more than that is a
// finding. Tests start from here so that just the fields they set are counted.
DocumentAudit audit() {
  DocumentAudit a;
  a.incrementalUpdates = 1;  // one end-of-file marker: no incremental update
  return a;
}

// The fields up to `blocked` are the input and the rest is what is expected. In the table, a case
// without a badge is green and needs no attention; each case with a badge is orange or red and
// does.
struct RowCase {
  std::string name;
  PreflightReport preflight;
  std::optional<DocumentAudit> audit;
  bool blocked;
  std::string summary;
  std::optional<std::string> badge;
  UiColor color;
  bool attention;
};

TEST(FileCheckTextTest, RowSummaryBadgeAndColour) {
  // Four annotations and XMP fall into two categories, so the row says 2 to strip and 6 - 2 = 4
  // checks clear. The summary counts categories, not items.
  DocumentAudit annotated = audit();
  annotated.annotations = 4;
  annotated.hasXMP = true;
  // Layers with none hidden are not counted, so all six checks stay clear.
  DocumentAudit layersOnly = audit();
  layersOnly.layerCount = 3;
  // One finding in each category but incremental updates, which leaves a single check clear and
  // tests the singular "1 check clear".
  DocumentAudit fiveKinds = audit();
  fiveKinds.hasInfo = true;
  fiveKinds.formFields = 2;
  fiveKinds.hasJavaScript = true;
  fiveKinds.thumbnails = 7;
  fiveKinds.ocrPages = 1;
  // With a detail set, the summary shows it in place of the general sentence that the bare reason
  // code leads to.
  PreflightReport detailed = report(SupportMode::refuse, false, false, "limit_exceeded");
  detailed.support.reason_detail = "Input exceeds the v1 size/page ceiling.";
  // This report carries both a detail and a notification. The expected summary is not the detail,
  // so the detail has to give way here.
  PreflightReport unreadable = report(SupportMode::refuse, false, false, "unreadable", 0);
  unreadable.support.reason_detail = "Neither PDFium nor qpdf could open the file.";
  unreadable.notifications = {NotificationCatalog::event("reject_unreadable")};
  // Cases that combine conditions fix which badge wins: a blocked export beats a refusal, and the
  // need for Strict beats encryption. Without an audit the summary leaves out the "checks clear"
  // part entirely; with a clean one it says 6.
  const std::vector<RowCase> cases{
      {"no inventory", report(SupportMode::precision), std::nullopt, false,
       "Precise redaction possible · Nothing to strip", std::nullopt, UiColor::green, false},
      {"strict without inventory", report(SupportMode::strictOnly, false, false, "strict_only"),
       std::nullopt, false, "Strict fallback required · Nothing to strip", "Needs Strict",
       UiColor::orange, true},
      {"annotations and XMP", report(SupportMode::precision), annotated, false,
       "Precise redaction possible · 2 to strip · 4 checks clear", std::nullopt, UiColor::green,
       false},
      {"layers that are all visible", report(SupportMode::precision), layersOnly, false,
       "Precise redaction possible · Nothing to strip · 6 checks clear", std::nullopt,
       UiColor::green, false},
      {"one check clear", report(SupportMode::precision), fiveKinds, false,
       "Precise redaction possible · 5 to strip · 1 check clear", std::nullopt, UiColor::green,
       false},
      {"blocked export", report(SupportMode::precision), audit(), true,
       "Precise redaction possible · Nothing to strip · 6 checks clear", "Export blocked",
       UiColor::red, true},
      {"strict and encrypted", report(SupportMode::strictOnly, true), std::nullopt, false,
       "Strict fallback required · Nothing to strip", "Needs Strict", UiColor::orange, true},
      {"encrypted", report(SupportMode::precision, true), std::nullopt, false,
       "Precise redaction possible · Nothing to strip", "Encrypted", UiColor::orange, true},
      {"signed", report(SupportMode::precision, false, true), std::nullopt, false,
       "Precise redaction possible · Nothing to strip", "Signature will be invalidated",
       UiColor::orange, true},
      // A refusal says why, never by its code, and counts nothing to strip or clear.
      {"refused", report(SupportMode::refuse, false, false, "limit_exceeded"), std::nullopt, false,
       "Will be refused · Velkano cannot process this file safely; no output was created.",
       "Refused", UiColor::red, true},
      {"refused with its detail", detailed, audit(), false,
       "Will be refused · Input exceeds the v1 size/page ceiling.", "Refused", UiColor::red, true},
      {"unreadable", unreadable, std::nullopt, false,
       "Will be refused · This PDF could not be safely parsed.", "Refused", UiColor::red, true},
      {"refused and blocked", report(SupportMode::refuse), std::nullopt, true,
       "Will be refused · Velkano cannot process this file safely; no output was created.",
       "Export blocked", UiColor::red, true},
  };
  for (const RowCase& c : cases) {
    // Names the case in a failure message, since all rows share the same checks.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(T::fileCheckSummary(c.preflight, c.audit), c.summary);
    EXPECT_EQ(T::fileCheckBadge(c.preflight, c.blocked), c.badge);
    EXPECT_EQ(T::fileCheckColor(c.preflight, c.blocked), c.color);
    EXPECT_EQ(T::fileCheckNeedsAttention(c.preflight, c.blocked), c.attention);
    // Joins summary, optional badge and the action with a full stop and a space, for example
    // "Precise redaction possible · Nothing to strip. Encrypted. Show file check details".
    std::string label = c.summary + (c.badge ? ". " + *c.badge : "") + ". Show file check details";
    EXPECT_EQ(T::accessibilityLabel(c.preflight, c.audit, c.blocked), label);
  }
}

TEST(FileCheckTextTest, CleanupChecksCountCategories) {
  // A missing audit gives an empty list, not six zero counts: nothing was examined, so nothing may
  // be reported as clear.
  EXPECT_TRUE(T::cleanupChecks(std::nullopt).empty());
  DocumentAudit a = audit();
  a.hasInfo = true;
  a.hasXMP = true;
  a.annotations = 2;
  a.formFields = 3;
  a.xfa = true;
  a.attachments = 1;
  a.hasJavaScript = true;
  a.hiddenLayers = 2;
  a.layerCount = 5;
  a.thumbnails = 4;
  a.ocrPages = 6;
  a.incrementalUpdates = 3;  // three end-of-file markers still count once
  // The sums are: info and XMP 1 + 1; annotations, fields and XFA 2 + 3 + 1 = 6; attachments and
  // JavaScript 1 + 1; hidden layers and thumbnails 2 + 4 = 6. The layer count of 5 enters none of
  // them. Flags add one each, whatever they stand for in the file.
  EXPECT_EQ(T::cleanupChecks(a), (std::vector<CleanupCheck>{{"Document info / XMP", 2},
                                                            {"Annotations & forms", 6},
                                                            {"Attachments & scripts", 2},
                                                            {"Layers & thumbnails", 6},
                                                            {"OCR text layer", 6},
                                                            {"Incremental updates", 1}}));
  DocumentAudit xfaOnly = audit();
  xfaOnly.xfa = true;
  // XFA counts even with no form fields. The index relies on the fixed order of the categories,
  // with annotations and forms second.
  EXPECT_EQ(T::cleanupChecks(xfaOnly)[1], (CleanupCheck{"Annotations & forms", 1}));
  EXPECT_EQ(T::chipValue({"OCR text layer", 6}), "Will strip · 6");
  EXPECT_EQ(T::chipValue({"OCR text layer", 0}), "Nothing found");
}

// Flattens each fact into one string, such as "Encryption: Encrypted (on)", so a whole list can be
// compared at once. Colours are left out and checked on their own.
std::vector<std::string> values(const std::vector<InventoryFact>& facts) {
  std::vector<std::string> out;
  for (const InventoryFact& fact : facts) {
    out.push_back(fact.title + ": " + fact.value + (fact.active ? " (on)" : ""));
  }
  return out;
}

TEST(FileCheckTextTest, InventoryBadges) {
  // No inventory: every count reads "Nothing found" and the "Risk" badge closes the list.
  std::vector<InventoryFact> plain = T::fileInventoryFacts(report(SupportMode::precision), {});
  EXPECT_EQ(values(plain), (std::vector<std::string>{
                               "Encryption: Not encrypted", "Digital signature: No signature",
                               "Forms: Nothing found", "Attachments: Nothing found",
                               "Hidden layers: Nothing found", "OCR text layer: Nothing found",
                               "Needs Strict: No", "Risk: Nothing to clean up"}));
  EXPECT_EQ(plain.back().color, UiColor::green);
  EXPECT_FALSE(plain.back().active);

  DocumentAudit a = audit();
  a.formFields = 1;
  a.xfa = true;
  a.attachments = 2;
  a.hiddenLayers = 1;
  a.ocrPages = 4;
  // Every fact is active here, so the list ends with "Needs Strict" and has no "Risk" badge. That
  // badge gives the reason code, unlike a refusal, which is put into a sentence.
  std::vector<InventoryFact> full =
      T::fileInventoryFacts(report(SupportMode::strictOnly, true, true, "unreliable_font"), a);
  EXPECT_EQ(values(full),
            (std::vector<std::string>{
                "Encryption: Encrypted (on)", "Digital signature: Signed; will be invalidated (on)",
                "Forms: 1 field · XFA (on)", "Attachments: 2 attachments (on)",
                "Hidden layers: 1 hidden (on)", "OCR text layer: 4 suspected pages (on)",
                "Needs Strict: Yes · unreliable_font (on)"}));
  // Gathered in the order of the list above, so the first colour belongs to encryption and the
  // last to "Needs Strict".
  std::vector<UiColor> colors;
  for (const InventoryFact& fact : full) {
    colors.push_back(fact.color);
  }
  EXPECT_EQ(colors,
            (std::vector<UiColor>{UiColor::orange, UiColor::red, UiColor::blue, UiColor::blue,
                                  UiColor::purple, UiColor::teal, UiColor::orange}));

  // XFA without fields shows no suffix; a finding without a badge of its own drops "Risk".
  DocumentAudit xfa = audit();
  xfa.xfa = true;
  std::vector<InventoryFact> xfaFacts = T::fileInventoryFacts(report(SupportMode::precision), xfa);
  // Index 2 is the "Forms" fact, which stays inactive because it goes by the number of fields.
  EXPECT_EQ(xfaFacts[2].value, "Nothing found");
  EXPECT_FALSE(xfaFacts[2].active);
  // Eight less "Risk": keeping it would claim there is nothing to clean up although XFA will be
  // stripped.
  EXPECT_EQ(xfaFacts.size(), 7u);

  // Layers that are all visible are no finding.
  DocumentAudit layers = audit();
  layers.layerCount = 2;
  EXPECT_EQ(T::fileInventoryFacts(report(SupportMode::precision), layers).back().title, "Risk");

  std::vector<InventoryFact> refused =
      T::fileInventoryFacts(report(SupportMode::refuse, false, false, "limit_exceeded"), {});
  // The refused file still has pages, so its seven facts remain and "Outcome" closes the list in
  // place of "Risk".
  ASSERT_EQ(refused.size(), 8u);
  EXPECT_EQ(refused.back(),
            (InventoryFact{"Outcome", true, UiColor::red,
                           "Refused · Velkano cannot process this file safely; no output was "
                           "created."}));

  // Nothing was read of an unreadable file: no counts claimed, only why (and encryption
  // where it is known, behind an open password).
  PreflightReport broken = report(SupportMode::refuse, false, false, "unreadable", 0);
  broken.notifications = {NotificationCatalog::event("reject_unreadable")};
  EXPECT_EQ(T::fileInventoryFacts(broken, std::nullopt),
            (std::vector<InventoryFact>{{"Outcome", true, UiColor::red,
                                         "Refused · This PDF could not be safely parsed."}}));
  // The encrypted flag is set here, so the encryption fact comes before the outcome; the other
  // facts stay out.
  PreflightReport locked = report(SupportMode::refuse, true, false, "user_password", 0);
  locked.notifications = {NotificationCatalog::event("encryption_user")};
  EXPECT_EQ(T::fileInventoryFacts(locked, std::nullopt),
            (std::vector<InventoryFact>{
                {"Encryption", true, UiColor::orange, "Encrypted"},
                {"Outcome", true, UiColor::red,
                 "Refused · This PDF requires an open password (user password)."}}));
}

TEST(FileCheckTextTest, VerdictsAndPages) {
  EXPECT_EQ(T::fileCheckVerdict(SupportMode::precision), "Precise redaction possible");
  EXPECT_EQ(T::fileCheckVerdict(SupportMode::strictOnly), "Strict fallback required");
  EXPECT_EQ(T::fileCheckVerdict(SupportMode::refuse), "Will be refused");
  EXPECT_EQ(T::verdictColor(SupportMode::precision), UiColor::green);
  EXPECT_EQ(T::verdictColor(SupportMode::strictOnly), UiColor::orange);
  EXPECT_EQ(T::verdictColor(SupportMode::refuse), UiColor::red);
  EXPECT_EQ(T::pagesText(1), "1 page");
  // Large counts are printed without a thousands separator.
  EXPECT_EQ(T::pagesText(2000), "2000 pages");
}

TEST(AdaptiveGridLayoutTest, ColumnsThatFit) {
  struct Case {
    int width, minimum, spacing, columns;
  };
  // n columns need n * minimum + (n - 1) * spacing. Two of 128 need 128 + 8 + 128 = 264, so 263
  // still gives one. At 596, four of 128 need 536 and five would need 672; three of 158 need 490
  // and four would need 656. Widths too small for one column, even negative ones, still give 1.
  // The last case is close to the top of int and has to come through without overflow.
  for (const Case& c : std::vector<Case>{{0, 128, 8, 1},
                                         {-50, 128, 8, 1},
                                         {127, 128, 8, 1},
                                         {263, 128, 8, 1},
                                         {264, 128, 8, 2},
                                         {596, 128, 8, 4},
                                         {596, 158, 8, 3},
                                         {2000000000, 1, 0, 2000000000}}) {
    EXPECT_EQ(AdaptiveGridLayout::columns(c.width, c.minimum, c.spacing), c.columns)
        << c.width << " / " << c.minimum;
  }
}

}  // namespace
}  // namespace velkano
