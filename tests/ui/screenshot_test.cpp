// The main window on a real X server (run under xvfb-run): what must show is inside the window
// and inked. The images stay in build/screenshots for a look.
#include <filesystem>
#include <string>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "model/verification_record_coding.h"
#include "state/state_runs.h"
#include "support/scanned_pages.h"
#include "ui/blocked_panel.h"
#include "ui/content_view.h"
#include "ui/screenshot_checks.h"
#include "ui/ui_harness.h"
#include "ui/update_overlay.h"
#include "ui/update_panel_view.h"

namespace velkano::testing {
namespace {

// Pixels of a clearly orange shade in the widget's rectangle.
int orangePixels(const MainWindow& window, const QImage& image, const char* name) {
  // placed gives device pixels, which is what the loop below indexes: at a pixel ratio of 2 a
  // widget at (10, 20) of 30 by 15 is scanned from (20, 40) over 60 by 30 pixels.
  QRect box = placed(*window.findChild<QWidget*>(name), window, image);
  int count = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      QColor c = image.pixelColor(x, y);
      // The comparison adds 0 or 1. An orange such as (255, 149, 0) counts; a yellow with green
      // 220 and a red with green 60 both fall outside the green range.
      count += c.red() > 200 && c.green() > 90 && c.green() < 200 && c.blue() < 90;
    }
  }
  return count;
}

TEST(ScreenshotTest, EmptyState) {
  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  QImage image = shoot(*window, "ui_empty_state");
  for (const char* name :
       {"headerTitle", "emptyStatePanel", "emptyStateSymbol", "emptyStateImport"}) {
    expectInked(*window, image, name);
  }
  // findChild also returns hidden widgets, so the document area has to exist in the empty state
  // and merely stay hidden.
  EXPECT_FALSE(window->findChild<QWidget*>("documentArea")->isVisible());
}

TEST(ScreenshotTest, MostlyScannedDocument) {
  UiHarness h;
  h.start();
  std::filesystem::path file =
      h.dir.write("scan.pdf", scannedDocument({ScannedPage{{"Invoice 2041", "Total due"}, 100},
                                               ScannedPage{{"Page two"}, 100, 612, 792, 2}}));
  MainWindow* window = h.app->newWindow();
  h.open(file);
  // The notice's parts are looked for only once the state itself calls the document mostly
  // scanned; stopping here tells a wrong classification apart from a notice that is not drawn.
  ASSERT_TRUE(h.state().isMostlyScanned());
  QImage image = shoot(*window, "ui_mostly_scanned");
  for (const char* name : {"headerTitle", "importButton", "fileName", "pageCount", "scanNotice",
                           "scanNoticeSymbol", "scanNoticeDetail", "scanNoticeDismiss"}) {
    expectInked(*window, image, name);
  }
  // expectInked accepts any second colour, so the warning shade needs its own count.
  EXPECT_GT(orangePixels(*window, image, "scanNoticeSymbol"), 20);
  EXPECT_GT(orangePixels(*window, image, "scanNotice"), 20);
}

// The update card in `idle` and `downloading` over a window with a document: the backdrop
// darkens the window, the card stands out lighter, its title and button inked.
TEST(ScreenshotTest, UpdateCardOverADocument) {
  UiHarness h;
  h.start();
  std::filesystem::path file = h.document("letter.pdf", {{"Dear customer", "Account 4471"}});
  MainWindow* window = h.app->newWindow();
  h.open(file);
  // The baseline for the brightness checks, taken before any card is set. The window keeps its
  // size between the shots, so the same rectangle can be read in this image and in the later ones.
  QImage plain = shoot(*window, "ui_update_none");
  UpdateChecker& checker = h.app->updateChecker();
  AvailableUpdate update{"9.0.0",
                         "1.4.0",
                         "https://updates.velkano.example/files/Velkano.deb",
                         std::nullopt,
                         {"Faster exports and clearer notices."}};
  struct Shot {
    const char* name;
    UpdatePanelState panel;
    const char* button;
  };
  for (const Shot& shot : {Shot{"ui_update_idle", UpdatePanelState::idle(update), "Download"},
                           Shot{"ui_update_downloading",
                                UpdatePanelState::downloading(update, 0.42, 440401), "Cancel"}}) {
    SCOPED_TRACE(shot.name);
    // The panel state is set directly on the checker, so no feed is read and nothing is
    // downloaded. On the second turn it replaces the state of a card that is already showing.
    checker.setPanel(shot.panel);
    QImage image = shoot(*window, shot.name);
    UpdateOverlay& overlay = window->updateOverlay();
    ASSERT_TRUE(overlay.isVisible());
    QRect card = placed(overlay.card(), *window, image);
    QRect backdrop = placed(overlay, *window, image);
    // A 40 by 40 patch just inside the overlay's top left corner, away from the card. It is read
    // in both images: if it averages 240 in the plain shot, it has to fall below 220 under the
    // backdrop.
    QRect corner(backdrop.topLeft() + QPoint(4, 4), QSize(40, 40));
    EXPECT_LT(brightness(image, corner), brightness(plain, corner) - 20) << "darkened";
    // Shrinking the card by 24 pixels on each side keeps its rim and whatever lies around it out
    // of the mean.
    EXPECT_GT(brightness(image, card.adjusted(24, 24, -24, -24)), brightness(image, corner) + 20)
        << "the card stands out lighter";
    expectInked(*window, image, "updateTitle");
    QPushButton* button = nullptr;
    // Buttons are matched by their text because the two states offer different ones; the
    // visibility check passes over a button that is in the card but not shown.
    for (QPushButton* candidate : overlay.card().findChildren<QPushButton*>()) {
      if (candidate->isVisible() && candidate->text() == shot.button) {
        button = candidate;
      }
    }
    ASSERT_TRUE(button);
    QRect buttonBox = placed(*button, *window, image);
    EXPECT_TRUE(card.contains(buttonBox));
    // The same measure as in expectInked, which finds its widget by object name and so cannot be
    // used for a button found by its text.
    int differing = 0;
    for (int y = buttonBox.top(); y <= buttonBox.bottom(); ++y) {
      for (int x = buttonBox.left(); x <= buttonBox.right(); ++x) {
        differing += image.pixel(x, y) != image.pixel(buttonBox.topLeft());
      }
    }
    EXPECT_GT(differing, 10) << "the button is drawn";
  }
}

// Pixels of a clearly red shade in a rectangle of the image.
int redPixels(const QImage& image, const QRect& box) {
  int count = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      QColor c = image.pixelColor(x, y);
      // A red such as (255, 59, 48) counts, while an orange such as (255, 149, 0) is left out by
      // its green. Taking a rectangle instead of a widget name lets the test use it on images of
      // other windows too.
      count += c.red() > 200 && c.green() < 120 && c.blue() < 120;
    }
  }
  return count;
}

// An export blocked by the withheld record: the file check row turns red with its badge, the
// red banner shows under it; the inventory popover and the blocked panel are drawn too.
TEST(ScreenshotTest, BlockedExportRowBannerPopoverAndPanel) {
  UiHarness h;
  FakeRuns fake;
  h.start();
  // The fakes have to be in place before exportRedacted, or the export would start the real runs.
  h.state().runners = fake.runners();
  MainWindow* window = h.app->newWindow();
  std::filesystem::path input = h.document("scan.pdf", {{"cover page"}, {"the secret line"}});
  h.open(input);
  h.state().addTerm("secret");
  std::string bytes =
      readFile(std::filesystem::path(VELKANO_TEST_FIXTURES) / "model" / "withheld.record.json");
  fake.record = VerificationRecordCoding::decode(bytes).record.value();
  fake.writeOutput = false;
  // The save dialog takes its answer from this list, so the path must be there before the export
  // asks for it.
  h.dialogs.answers.push_back(h.dir.path() / "scan_redacted.pdf");
  h.state().exportRedacted();
  UiHarness::settle();
  // Finished work can queue more, so each released job is followed by a settle, and the loop ends
  // when nothing is left to release.
  while (h.runner.releaseOne()) {
    UiHarness::settle();
  }
  ASSERT_TRUE(h.state().exportBlock());

  QImage image = shoot(*window, "ui_blocked_export");
  ContentView& view = window->content();
  for (const char* name : {"fileCheckRow", "blockedBanner", "blockedBannerSymbol"}) {
    expectInked(*window, image, name);
  }
  EXPECT_GT(redPixels(image, placed(*view.fileCheckRow(), *window, image)), 20);
  EXPECT_GT(redPixels(image, placed(*view.exportBanner(), *window, image)), 20);

  view.setShowDiagnostics(true);
  UiHarness::settle();
  FileInventoryPopover* popover = view.fileCheckRow()->popover();
  ASSERT_TRUE(popover->isVisible());
  QTest::qWait(50);
  // shoot grabs the main window only, so the popover is grabbed and saved by itself.
  QImage inventory = popover->grab().toImage().convertToFormat(QImage::Format_RGB32);
  inventory.save(QString(VELKANO_SCREENSHOT_DIR) + "/ui_file_inventory.png");
  // The popover is 640 wide in logical pixels, which makes 1280 image pixels at a ratio of 2.
  EXPECT_EQ(inventory.width(), int(640 * inventory.devicePixelRatio()));
  view.setShowDiagnostics(false);
  UiHarness::settle();

  // The panel gets a plain host window of its own. The host is declared after the harness, so it
  // and the panel it owns are destroyed while the state and the view they refer to still exist.
  QWidget host;
  host.resize(720, 420);
  auto* layout = new QVBoxLayout(&host);
  auto* panel = new BlockedPanel(h.state(), view, &host);
  layout->addWidget(panel);
  // The stretch takes the spare height, so the panel stays at the top at its own height and is not
  // pulled over the whole host.
  layout->addStretch(1);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  UiHarness::settle();
  QImage shot = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
  shot.save(QString(VELKANO_SCREENSHOT_DIR) + "/ui_blocked_panel.png");
  QRect panelBox(panel->mapTo(&host, QPoint(0, 0)), panel->size());
  EXPECT_GT(redPixels(shot, panelBox), 50);
  BlockedItemExplanation* item = panel->explanations().front();
  for (QPushButton* button : {item->previewButton(), item->useAreaButton()}) {
    // The button and the panel are both mapped to the host's coordinates, so they compare
    // directly, without the pixel ratio.
    QRect box(button->mapTo(&host, QPoint(0, 0)), button->size());
    EXPECT_TRUE(panelBox.contains(box)) << button->text().toStdString();
  }
}

}  // namespace
}  // namespace velkano::testing
