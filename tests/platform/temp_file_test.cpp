#include "platform/temp_file.h"

#include <gtest/gtest.h>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::readFile;
using testing::TempDir;

std::size_t entries(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

TEST(TempFile, CommitNewToNeverReplaces) {
  TempDir dir;
  const auto dest = dir.write("taken.json", "original");
  {
    TempFile temp = TempFile::beside(dest);
    ASSERT_TRUE(temp.valid());
    std::error_code ec;
    ASSERT_TRUE(temp.write("new bytes", ec));
    EXPECT_FALSE(temp.commitNewTo(dest, ec));
    EXPECT_EQ(ec, std::errc::file_exists);
  }
  EXPECT_EQ(readFile(dest), "original");
  EXPECT_EQ(entries(dir.path()), 1u);

  const auto fresh = dir.path() / "fresh.json";
  TempFile temp = TempFile::beside(fresh);
  std::error_code ec;
  ASSERT_TRUE(temp.write("new bytes", ec));
  ASSERT_TRUE(temp.commitNewTo(fresh, ec)) << ec.message();
  EXPECT_EQ(readFile(fresh), "new bytes");
  EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(TempFile, CommitToReplaces) {
  TempDir dir;
  const auto dest = dir.write("out.pdf", "old");
  TempFile temp = TempFile::beside(dest);
  std::error_code ec;
  ASSERT_TRUE(temp.write("new", ec));
  ASSERT_TRUE(temp.commitTo(dest, ec)) << ec.message();
  EXPECT_EQ(readFile(dest), "new");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(TempFile, FailedCloseFailsTheCommitAndLeavesNothing) {
  TempDir dir;
  const auto dest = dir.path() / "out.pdf";
  {
    TempFile temp = TempFile::beside(dest);
    std::error_code ec;
    ASSERT_TRUE(temp.write("bytes", ec));
    TempFile::failClosesForTesting(true);
    bool committed = temp.commitTo(dest, ec);
    TempFile::failClosesForTesting(false);
    EXPECT_FALSE(committed);
    EXPECT_TRUE(ec);
  }
  EXPECT_FALSE(std::filesystem::exists(dest));
  EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(TempFile, InvalidBesideAMissingFolder) {
  TempDir dir;
  EXPECT_FALSE(TempFile::beside(dir.path() / "missing" / "x.pdf").valid());
}

}  // namespace
}  // namespace velkano
