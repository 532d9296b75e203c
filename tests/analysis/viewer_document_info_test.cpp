/*
 * Checks what opening yields for a plain, an unreadable, a missing and an encrypted file.
 */
#include "pdf/viewer_document_info.h"

#include <gtest/gtest.h>

#include "analysis/analysis_fixtures.h"

namespace velkano {
namespace {

TEST(ViewerDocumentInfo, PlainLockedAndUnreadable) {
  testing::TempDir dir;
  auto plain = dir.write("p.pdf", testing::textDocument({"a", "b"}));
  EXPECT_EQ(ViewerDocumentInfo::open(plain), (ViewerDocumentInfo{false, 1, false, true}));
  EXPECT_FALSE(ViewerDocumentInfo::open(dir.write("g.pdf", "garbage")));
  EXPECT_FALSE(ViewerDocumentInfo::open(dir.path() / "missing.pdf"));
  // Skipping only here lets the checks above run without the tool.
  if (!testing::haveQpdfTool()) {
    GTEST_SKIP() << "qpdf tool missing";
  }
  auto locked = dir.path() / "l.pdf";
  ASSERT_TRUE(testing::runQpdf({"--encrypt", "user", "owner", "256", "--"}, plain, locked));
  // A file that needs a password still gives a value, unlike garbage or a missing file.
  EXPECT_EQ(ViewerDocumentInfo::open(locked), (ViewerDocumentInfo{true, 0, true, false}));
}

}  // namespace
}  // namespace velkano
