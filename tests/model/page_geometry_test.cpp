/*
 * Checks how a page's boxes and rotation are read from a PDF and how points of a selection map to
 * page coordinates. The reading tests build a one-page document with onePage, open it through
 * readGeometry and compare the result; the others construct PageGeometry directly. Selection
 * points are fractions of the page as displayed, measured from its top left corner with y
 * downwards, while page coordinates run upwards from the bottom left.
 */
#include "model/page_geometry.h"

#include <gtest/gtest.h>

#include <string>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;

// One page with `pageEntries`, under a page-tree node with `parentEntries`.
std::string onePage(const std::string& pageEntries, const std::string& parentEntries = "") {
  PdfBuilder b;
  // The page and its tree node refer to each other, so the node's number is reserved first and its
  // content set once the page exists.
  int pages = b.reserve();
  int content = b.addStream("", "");
  int page = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) + " /Contents " +
                   PdfBuilder::ref(content) + " " + pageEntries + " >>");
  b.set(pages,
        "<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 " + parentEntries + " >>");
  return b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>"));
}

// The document is destroyed on return, so the geometry has to hold plain values and nothing that
// refers back to it.
PageGeometry readGeometry(const std::string& pdf) {
  testing::TempDir dir;
  QPDFDocument doc(dir.write("page.pdf", pdf));
  OptHandle page = doc.page(0);
  EXPECT_TRUE(page);
  return PageGeometry::read(*page, doc);
}

// Also the box expected wherever a page gives no usable media box.
const Rect kLetter{0, 0, 612, 792};

TEST(PageGeometryTest, InitKeepsRectanglesAndNormalisesRotation) {
  struct Case {
    std::int64_t given;
    std::int64_t expected;
  };
  // Multiples of 90 are brought into 0 to 270, so -450 plus two full turns gives 270. Anything
  // else becomes 0, not the nearest quarter turn. INT64_MIN is included because negating it would
  // overflow.
  const Case cases[] = {{0, 0},    {90, 90}, {180, 180},  {270, 270}, {360, 0}, {-90, 270},
                        {450, 90}, {45, 0},  {-450, 270}, {-720, 0},  {91, 0},  {INT64_MIN, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(PageGeometry(kLetter, kLetter, c.given).rotate, c.expected) << c.given;
  }
  // The constructor does not reorder corners or intersect the boxes; cleaning up happens while
  // reading.
  PageGeometry g(Rect{10, 10, -5, -5}, Rect{1, 2, 3, 4}, 90);
  EXPECT_EQ(g.media.width, -5);  // stored as given
  EXPECT_EQ(g.crop, (Rect{1, 2, 3, 4}));
}

TEST(PageGeometryTest, ReadBoxes) {
  struct Case {
    const char* name;
    std::string page;
    std::string parent;
    Rect media;
    Rect crop;
  };
  // A PDF box lists two corners while Rect holds an origin and a size, so [-10 20.5 700 500]
  // becomes width 710 and height 479.5. An unusable crop box falls back to the media box, and an
  // unusable media box to Letter size. A media box of no size is still used as read, unlike a crop
  // box of zero width.
  const Case cases[] = {
      {"no media box anywhere", "", "", kLetter, kLetter},
      {"reversed corners", "/MediaBox [612 792 0 0]", "", kLetter, kLetter},
      {"zero-width crop ignored", "/MediaBox [0 0 612 792] /CropBox [0 0 0 792]", "", kLetter,
       kLetter},
      {"crop used as written, beyond the media box",
       "/MediaBox [0 0 612 792] /CropBox [-10 20.5 700 500]", "", kLetter,
       Rect{-10, 20.5, 710, 479.5}},
      {"extra items ignored", "/MediaBox [0 0 300 400 99]", "", Rect{0, 0, 300, 400},
       Rect{0, 0, 300, 400}},
      {"too few items", "/MediaBox [0 0 300]", "", kLetter, kLetter},
      {"a non-number", "/MediaBox [0 0 /W 400]", "", kLetter, kLetter},
      {"not an array", "/MediaBox 612", "", kLetter, kLetter},
      {"inherited media box", "", "/MediaBox [0 0 200 100]", Rect{0, 0, 200, 100},
       Rect{0, 0, 200, 100}},
      {"zero-size media box used as read", "/MediaBox [5 5 5 5]", "", Rect{5, 5, 0, 0},
       Rect{5, 5, 0, 0}},
  };
  for (const Case& c : cases) {
    PageGeometry g = readGeometry(onePage(c.page, c.parent));
    EXPECT_EQ(g.media, c.media) << c.name;
    EXPECT_EQ(g.crop, c.crop) << c.name;
    EXPECT_EQ(g.rotate, 0) << c.name;
  }
}

TEST(PageGeometryTest, ReadRotation) {
  struct Case {
    std::string page;
    std::string parent;
    std::int64_t expected;
  };
  // The value is rounded to a whole number first and must then be a multiple of 90: 89.5 rounds to
  // 90 and counts, 89.4 rounds to 89 and gives 0. Halves round away from zero, so -89.5 becomes
  // -90 and then 270. The page's own entry wins over an inherited one, and a number too large for
  // 64 bits gives 0.
  const Case cases[] = {
      {"/Rotate 90", "", 90},
      {"/Rotate 89.5", "", 90},
      {"/Rotate 89.4", "", 0},
      {"/Rotate -90", "", 270},
      {"/Rotate -89.5", "", 270},
      {"/Rotate 450", "", 90},
      {"/Rotate 45", "", 0},
      {"/Rotate /R90", "", 0},
      {"", "/Rotate 180", 180},
      {"/Rotate 270", "/Rotate 90", 270},
      {"/Rotate 1000000000000000000000000", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readGeometry(onePage("/MediaBox [0 0 612 792] " + c.page, c.parent)).rotate,
              c.expected)
        << c.page << " / " << c.parent;
  }
}

TEST(PageGeometryTest, PagePointsForEveryRotation) {
  // The four corners show which way the page is turned or mirrored. The fifth point has different
  // fractions in x and y, so swapping the axes or flipping the wrong one changes its result.
  RegionSelection selection(UUID::random(), 0, RegionSelection::Shape::polygon,
                            {{0, 0}, {1, 1}, {1, 0}, {0, 1}, {0.25, 0.5}}, std::nullopt, true,
                            false);
  struct Case {
    Rect crop;
    std::int64_t rotate;
    std::vector<Point> expected;
  };
  const Rect plain{0, 0, 600, 800};
  // The origin is not zero, so a mapping that forgets to add the crop box's corner fails here.
  const Rect offset{50, 40, 500, 700};
  // Worked example for the offset box at 90 degrees, where the axes swap: (0.25, 0.5) gives x = 50
  // + 0.5 * 500 = 300 and y = 40 + 0.25 * 700 = 215. At 270 both fractions are also reversed, so y
  // = 40 + 0.75 * 700 = 565.
  const Case cases[] = {
      {plain, 0, {{0, 800}, {600, 0}, {600, 800}, {0, 0}, {150, 400}}},
      {plain, 90, {{0, 0}, {600, 800}, {0, 800}, {600, 0}, {300, 200}}},
      {plain, 180, {{600, 0}, {0, 800}, {0, 0}, {600, 800}, {450, 400}}},
      {plain, 270, {{600, 800}, {0, 0}, {600, 0}, {0, 800}, {300, 600}}},
      {offset, 0, {{50, 740}, {550, 40}, {550, 740}, {50, 40}, {175, 390}}},
      {offset, 90, {{50, 40}, {550, 740}, {50, 740}, {550, 40}, {300, 215}}},
      {offset, 180, {{550, 40}, {50, 740}, {50, 40}, {550, 740}, {425, 390}}},
      {offset, 270, {{550, 740}, {50, 40}, {550, 40}, {50, 740}, {300, 565}}},
  };
  for (const Case& c : cases) {
    // The media box differs from both crop boxes, so the expected points hold only if the mapping
    // uses the crop box.
    PageGeometry g(Rect{0, 0, 612, 792}, c.crop, c.rotate);
    std::vector<Point> got = g.pagePoints(selection);
    // Stops before the loop indexes past the end of the shorter list.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].x, c.expected[i].x) << "rotate " << c.rotate << " point " << i;
      EXPECT_DOUBLE_EQ(got[i].y, c.expected[i].y) << "rotate " << c.rotate << " point " << i;
    }
  }
}

}  // namespace
}  // namespace velkano
