// A file the run would refuse, as the window shows it: Export disabled with the reason as its
// tooltip, the reason's sentence (never its code) in the status line and the file check row,
// nothing claimed of an unreadable file, and Export refused at once, before any dialog.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/external_tools.h"
#include "ui/content_view.h"
#include "ui/file_check_row.h"
#include "ui/file_inventory_popover.h"
#include "ui/inventory_badges.h"
#include "ui/workspace_harness.h"

namespace velkano::testing {
namespace {

std::string str(const QString& text) {
  return text.toStdString();
}

// These three are the full texts expected in the tooltips and in the notice. The status line and
// the file check row carry only the first sentence, which the tests pass separately as the
// headline.
const std::string kUnreadable =
    "This PDF could not be safely parsed. Velkano refused to process it; no output was created.";
const std::string kPassword =
    "This PDF requires an open password (user password). Velkano does not accept passwords and "
    "cannot process this file; no output was created.";
const std::string kPermissions =
    "This PDF's permission settings do not allow copying or extraction. Velkano refused to "
    "process it to avoid violating those restrictions; no output was created.";

// One fresh workspace for each test. Open a file first, then check what the window shows, then try
// to export; the last step adds a region to the store.
struct Refused {
  WorkspaceHarness w;

  // Settling lets the queued work of opening finish, so that the widgets are read in their final
  // state.
  void open(const std::filesystem::path& file) {
    w.ui.open(file);
    UiHarness::settle();
  }
  ContentView& content() const { return w.window->content(); }
  QPushButton* exportButton() const { return w.panel().exportBar()->exportButton(); }
  QPushButton* previewButton() const { return w.panel().exportBar()->previewButton(); }

  // Everything the window shows of the refusal.
  void expectShown(const std::string& sentence, const std::string& headline, bool unreadable) {
    EXPECT_EQ(w.state().status(), "Refused: " + headline);
    EXPECT_EQ(w.state().status().find("unreadable"), std::string::npos);
    EXPECT_EQ(w.state().status().find("user_password"), std::string::npos);
    EXPECT_FALSE(exportButton()->isEnabled());
    EXPECT_EQ(str(exportButton()->toolTip()), sentence);
    EXPECT_FALSE(previewButton()->isEnabled());
    EXPECT_EQ(str(previewButton()->toolTip()), sentence);
    FileCheckRow* row = content().fileCheckRow();
    // A failed ASSERT leaves only this helper; the calling test still goes on to its next step.
    ASSERT_TRUE(row->isVisible());
    EXPECT_EQ(str(row->summary()), "Will be refused · " + headline);
    EXPECT_EQ(str(row->summary()).find("clear"), std::string::npos);
    // True for files whose contents can't be read at all. The file with restricted permissions
    // passes false, because its pages can still be shown.
    if (unreadable) {
      EXPECT_FALSE(w.state().audit()) << "no inventory claimed";
      EXPECT_FALSE(w.toolbar().pageLabel()->isVisible()) << "no page field";
      EXPECT_FALSE(content().findChild<QLabel*>("pageCount")->isVisible());
      // The popover is examined with diagnostics on, and they are switched off again afterwards so
      // that the next step meets the window as it was.
      content().setShowDiagnostics(true);
      UiHarness::settle();
      FileInventoryPopover* popover = row->popover();
      EXPECT_EQ(popover->findChild<QWidget*>("cleanupItemsGroup"), nullptr);
      // No badge is required to exist; those that do must not carry a reassuring value, which
      // would be a claim about contents nobody could read.
      for (RiskBadge* badge : popover->findChildren<RiskBadge*>()) {
        auto* value = badge->findChild<MiddleElidedLabel*>("riskBadgeValue");
        EXPECT_NE(str(value->fullText()), "Not encrypted");
        EXPECT_NE(str(value->fullText()), "Nothing found");
      }
      content().setShowDiagnostics(false);
      UiHarness::settle();
    }
  }

  // Export (and Preview) pressed anyway: refused at once, no dialog, one notice.
  void expectRefusedAtOnce(const std::string& sentence, const std::string& headline) {
    // With a region in place, an empty selection can't be the reason for the refusal. The readable
    // file at the end gets the same region and has Export enabled.
    w.store().add({RegionSelection::rectangle(0, {0.1, 0.1}, {0.3, 0.2}, {}, true, false)});
    UiHarness::settle();
    // Counted beforehand, so that only a panel opened by the export itself makes a difference.
    const std::size_t panels = w.ui.dialogs.shown.size();
    // Called on the state directly, because the button is disabled and a click on it would do
    // nothing.
    w.state().exportRedacted();
    UiHarness::settle();
    EXPECT_EQ(w.ui.dialogs.shown.size(), panels) << "no save panel";
    EXPECT_TRUE(w.ui.paper.confirmer.shown.empty()) << "no cleanup alert";
    EXPECT_FALSE(w.state().isRunning());
    EXPECT_EQ(w.state().status(), "Refused: " + headline) << "as when the file was opened";
    // Exactly one, even where opening the file had already raised a notice: pressing Export must
    // not pile up a second. It also guards the front() calls below.
    ASSERT_EQ(w.state().notifications().size(), 1u);
    EXPECT_EQ(w.state().notifications().front().action, "refuse");
    EXPECT_EQ(w.state().notifications().front().message, sentence);
    w.state().generatePreview();
    UiHarness::settle();
    EXPECT_FALSE(w.state().isRunning());
    // The harness's runner holds runs until they are released, so zero shows that no run was even
    // queued.
    EXPECT_EQ(w.ui.runner.held(), 0u);
  }
};

TEST(RefusedFile, ANonPdfFileSaysItCannotBeParsed) {
  Refused r;
  // The name ends in .pdf, so the refusal has to come from the contents.
  r.open(r.w.ui.dir.write("notes.pdf", "These are plain notes, not a PDF at all.\n"));
  r.expectShown(kUnreadable, "This PDF could not be safely parsed.", true);
  r.expectRefusedAtOnce(kUnreadable, "This PDF could not be safely parsed.");
}

TEST(RefusedFile, ATruncatedFileSaysItCannotBeParsed) {
  Refused r;
  const std::string whole = textDocument({"Account 4471", "Dear customer"});
  // Keeps the first third, for example 300 of 900 bytes. A PDF's cross-reference data and trailer
  // normally stand at its end, so they are lost.
  r.open(r.w.ui.dir.write("cut.pdf", whole.substr(0, whole.size() / 3)));
  r.expectShown(kUnreadable, "This PDF could not be safely parsed.", true);
}

TEST(RefusedFile, AnOpenPasswordFileSaysItNeedsThePassword) {
  if (!haveProgram("qpdf")) {
    GTEST_SKIP() << "qpdf tool missing";
  }
  Refused r;
  const std::filesystem::path plain = r.w.ui.document("plain.pdf", {{"alpha"}});
  const std::filesystem::path locked = r.w.ui.dir.path() / "locked.pdf";
  // The arguments are the user password, the owner password and the key length in bits. A
  // non-empty user password means the file can't be opened without it.
  runCommand("qpdf --encrypt user owner 256 -- " + shellQuoted(plain.string()) + " " +
             shellQuoted(locked.string()));
  ASSERT_TRUE(std::filesystem::exists(locked));
  r.open(locked);
  r.expectShown(kPassword, "This PDF requires an open password (user password).", true);
  r.expectRefusedAtOnce(kPassword, "This PDF requires an open password (user password).");
}

TEST(RefusedFile, AnOwnerPasswordFileThatForbidsCopyingIsRefusedAtOnceWithOneNotice) {
  if (!haveProgram("qpdf")) {
    GTEST_SKIP() << "qpdf tool missing";
  }
  Refused r;
  const std::filesystem::path plain = r.w.ui.document("plain.pdf", {{"alpha"}, {"beta"}});
  const std::filesystem::path owner = r.w.ui.dir.path() / "owner.pdf";
  // An empty user password lets the file open without asking, while --extract=n withholds the
  // right to copy. So the pages are readable and the refusal rests on the permissions alone.
  runCommand("qpdf --encrypt \"\" owner 256 --extract=n -- " + shellQuoted(plain.string()) + " " +
             shellQuoted(owner.string()));
  ASSERT_TRUE(std::filesystem::exists(owner));
  r.open(owner);
  r.expectShown(kPermissions, "This PDF's permission settings do not allow copying or extraction.",
                false);
  // Its pages can be shown; only the refusal notice, not "processing removes the encryption".
  EXPECT_TRUE(r.w.toolbar().pageLabel()->isVisible());
  // This notice comes from opening the file. The export attempt below again expects a total of
  // one.
  ASSERT_EQ(r.w.state().notifications().size(), 1u);
  EXPECT_EQ(r.w.state().notifications().front().code, "forbidden_permissions");
  r.expectRefusedAtOnce(kPermissions,
                        "This PDF's permission settings do not allow copying or extraction.");
}

TEST(RefusedFile, AReadableFileKeepsExportAndItsOwnTooltip) {
  Refused r;
  ASSERT_TRUE(r.w.open(r.w.document({{"alpha"}})));
  r.w.store().add({RegionSelection::rectangle(0, {0.1, 0.1}, {0.3, 0.2}, {}, true, false)});
  UiHarness::settle();
  EXPECT_TRUE(r.exportButton()->isEnabled());
  EXPECT_EQ(str(r.exportButton()->toolTip()), "Export the redacted PDF");
  // rfind with position 0 matches only at the very start, so this tests the prefix and leaves the
  // rest of the status free.
  EXPECT_EQ(r.w.state().status().rfind("Ready: 1 page.", 0), 0u) << r.w.state().status();
}

}  // namespace
}  // namespace velkano::testing
