/*
 * Exercises the canvas controller, the text it offers for a search, and the jump sheet. Where a
 * page view is needed a CanvasHarness supplies it; tests act through its controller and read the
 * result back from the view. Turning a selection into regions also clears it, so a test has to
 * inspect the selection first. The search-text cases use no widget, because lines() builds their
 * selections by hand.
 */
#include "canvas/region_pdf_controller.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "canvas/pdf_jump_sheet.h"
#include "canvas_harness.h"

namespace velkano {
namespace {

using testing::CanvasHarness;
using testing::CanvasPage;

TEST(RegionPDFController, ZoomStepsAndLimits) {
  CanvasHarness canvas({CanvasPage{}});
  struct Case {
    double from;
    bool in;
    double to;
  };
  // A step multiplies or divides the scale by 1.2 and keeps the result between 0.1 and 8. From
  // 7.5, zooming in would give 9 and stops at 8; from 0.11, zooming out would give about 0.092 and
  // stops at 0.1.
  for (const Case& c : {Case{7.5, true, 8.0}, Case{8.0, true, 8.0}, Case{1.0, true, 1.2},
                        Case{0.11, false, 0.1}, Case{1.2, false, 1.0}}) {
    canvas.pageView().setScaleFactor(c.from);
    c.in ? canvas.controller.zoomIn() : canvas.controller.zoomOut();
    EXPECT_NEAR(canvas.pageView().scaleFactor(), c.to, 1e-9) << c.from;
  }
  canvas.controller.zoomToFit();
  EXPECT_TRUE(canvas.pageView().autoScales());
}

TEST(RegionPDFController, WithoutPageViewNothingHappens) {
  // With no page view attached, commands have no effect and queries return their empty values.
  RegionPDFController controller;
  controller.zoomIn();
  controller.goToPage(3);
  EXPECT_TRUE(controller.selectionRegions().empty());
  EXPECT_FALSE(controller.selectedSearchText());
}

class GoToPageRotation : public ::testing::TestWithParam<int> {};

TEST_P(GoToPageRotation, LandsOnDisplayedTop) {
  CanvasPage page;
  page.cropBox = "[30 40 560 740]";
  page.rotate = GetParam();
  // The viewport is shorter than a page at any rotation, and page 1 has a neighbour on both sides,
  // so its top edge has room to scroll to y = 0. The crop box starts at (30, 40) to bring the crop
  // offset into the calculation.
  CanvasHarness canvas({page, page, page}, {700, 400});
  canvas.controller.goToPage(1);
  testing::processEvents();
  EXPECT_NEAR(canvas.pageView().pageRect(1).minY(), 0, 1.0);
  EXPECT_EQ(canvas.pageView().currentPage(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rotations, GoToPageRotation, ::testing::Values(0, 90, 180, 270));

TEST(RegionPDFController, SelectionRegionsOnePerLineWithOneGroup) {
  CanvasPage page;
  page.lines = {"First line", "Second line", "Third line"};
  CanvasHarness canvas({page});
  // The rectangle covers page y 655 to 705, with y growing upward, which is tall enough to touch
  // all three lines.
  canvas.selectText(0, Rect{72, 655, 60, 50});
  ASSERT_TRUE(canvas.pageView().currentSelection());
  std::vector<RegionSelection> regions = canvas.controller.selectionRegions();
  ASSERT_EQ(regions.size(), 3u);
  for (const RegionSelection& r : regions) {
    EXPECT_EQ(r.groupID, regions[0].groupID);
    EXPECT_TRUE(r.groupID.has_value());
    EXPECT_EQ(r.shape, RegionSelection::Shape::rectangle);
  }
  // Bounding boxes use y growing downward, so the upper line has the smaller minY.
  EXPECT_LT(regions[0].boundingBox().minY(), regions[1].boundingBox().minY());
  EXPECT_FALSE(canvas.pageView().currentSelection());
  // Empty list: the selection is still cleared.
  EXPECT_TRUE(canvas.controller.selectionRegions().empty());
}

TEST(RegionPDFController, SelectionAcrossTwoPagesKeepsPageIndices) {
  CanvasPage page;
  page.lines = {"Page text"};
  CanvasHarness canvas({page, page}, {700, 1700});
  const std::optional<std::vector<PDFCharBox>> first = canvas.pageView().charBoxes(0);
  const std::optional<std::vector<PDFCharBox>> second = canvas.pageView().charBoxes(1);
  ASSERT_TRUE(first && second);
  // make takes pointers into both optionals, so they are held in locals and checked before being
  // dereferenced. Indices 0 to 3 pick four characters on each page.
  canvas.pageView().setCurrentSelection(
      TextSelection::make({{0, &*first, {0, 1, 2, 3}}, {1, &*second, {0, 1, 2, 3}}}));
  std::vector<RegionSelection> regions = canvas.controller.selectionRegions();
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].pageIndex, 0);
  EXPECT_EQ(regions[1].pageIndex, 1);
}

// Puts the first text on page 0 and later ones on secondPage, so passing 1 yields a selection that
// crosses pages. Each line gets its own index as its single character.
TextSelection lines(const std::vector<std::string>& texts, std::int64_t secondPage = 0) {
  TextSelection s;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TextSelection::Line line;
    line.page = i == 0 ? 0 : secondPage;
    line.chars = {static_cast<int>(i)};
    line.text = texts[i];
    s.lines.push_back(line);
  }
  return s;
}

TEST(SearchableSelectionText, Cases) {
  struct Case {
    TextSelection selection;
    std::optional<std::string> expected;
  };
  // Outer spaces and punctuation are trimmed, and a text with nothing left gives none. So does one
  // over 40 characters, on several lines, or with a line separator (U+2028) inside. Length counts
  // visible characters: 40 accented letters take 120 bytes and still pass.
  const std::vector<Case> cases = {
      {lines({"Hello world"}), "Hello world"},
      {lines({"(Hello),"}), "Hello"},
      {lines({"  Hello  "}), "Hello"},
      {lines({std::string(41, 'a')}), std::nullopt},
      {lines({std::string(40, 'a')}), std::string(40, 'a')},
      // 40 characters of e with a combining acute accent (80 scalars).
      {lines({[] {
         std::string t;
         for (int i = 0; i < 40; ++i)
           t += "e\xCC\x81";
         return t;
       }()}),
       [] {
         std::string t;
         for (int i = 0; i < 40; ++i)
           t += "e\xCC\x81";
         return t;
       }()},
      {lines({"..."}), std::nullopt},
      {lines({"two", "lines"}), std::nullopt},
      {lines({"one", "page"}, 1), std::nullopt},
      {lines({"in\xE2\x80\xA8side"}), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(searchableSelectionText(c.selection), c.expected) << c.selection.string();
  }
  EXPECT_FALSE(searchableSelectionText(std::nullopt));
}

TEST(RegionPDFController, EscapeHandlerSetTwiceLeavesOneAndNoneRemovesIt) {
  CanvasHarness canvas({CanvasPage{}});
  int calls = 0;
  canvas.controller.setEscapeHandler([&] { ++calls; });
  canvas.controller.setEscapeHandler([&] { ++calls; });
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(canvas.pageView().viewport(), &press);
  // Both handlers add to the same counter, so 1 instead of 2 shows that the second replaced the
  // first.
  EXPECT_EQ(calls, 1);
  canvas.controller.setEscapeHandler(nullptr);
  EXPECT_FALSE(canvas.controller.hasEscapeHandler());
  QApplication::sendEvent(canvas.pageView().viewport(), &press);
  EXPECT_EQ(calls, 1);
}

TEST(PDFJumpSheet, TitleBoxAndPagesOutside) {
  testing::TempDir dir;
  const std::filesystem::path file =
      testing::writeCanvasDocument(dir, "doc.pdf", {CanvasPage{}, CanvasPage{}});
  PDFJumpSheet sheet(JumpTarget(file, 0, Rect{100, 100, 50, 40}));
  // Target pages count from 0, while the title counts from 1.
  EXPECT_EQ(sheet.titleLabel()->text(), "Go to page 1");
  EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
  ASSERT_TRUE(sheet.pageView()->highlight());
  EXPECT_EQ(sheet.pageView()->highlight()->first, 0);
  // Twice on one page: the newest box only.
  sheet.setTarget(JumpTarget(file, 0, Rect{200, 300, 10, 10}));
  EXPECT_EQ(sheet.pageView()->highlight()->second, (Rect{200, 300, 10, 10}));
  sheet.setTarget(JumpTarget(file, 1, Rect{1, 2, 3, 4}));
  EXPECT_EQ(sheet.titleLabel()->text(), "Go to page 2");
  EXPECT_EQ(sheet.pageView()->highlight()->first, 1);
  // At or beyond the page count: the document without a box.
  sheet.setTarget(JumpTarget(file, 2, Rect{1, 2, 3, 4}));
  EXPECT_NE(sheet.pageView()->document(), nullptr);
  EXPECT_FALSE(sheet.pageView()->highlight());
}

}  // namespace
}  // namespace velkano
