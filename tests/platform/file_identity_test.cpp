/*
 * Checks that FileIdentity::of tells files apart even when they sit at the same path in turn, and
 * that it gives no value once nothing is there.
 */
#include "platform/file_identity.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::TempDir;

TEST(FileIdentity, NamesTheFileNotThePath) {
  TempDir dir;
  const std::filesystem::path path = dir.write("a.pdf", "first");
  std::optional<FileIdentity> first = FileIdentity::of(path);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(FileIdentity::of(path), first);

  // Another file moved to the same path is another file.
  const std::filesystem::path other = dir.write("b.pdf", "second");
  // Both files exist until the rename, so the second cannot have been given the inode number of
  // the first.
  std::filesystem::rename(other, path);
  std::optional<FileIdentity> second = FileIdentity::of(path);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second, first);

  std::filesystem::remove(path);
  EXPECT_FALSE(FileIdentity::of(path).has_value());
}

TEST(FileIdentity, ADanglingLinkIsSomethingAtThePath) {
  TempDir dir;
  const std::filesystem::path link = dir.path() / "link.pdf";
  std::filesystem::create_symlink(dir.path() / "missing.pdf", link);
  // The link's target does not exist, so a lookup that followed the link would find nothing.
  EXPECT_TRUE(FileIdentity::of(link).has_value());
}

}  // namespace
}  // namespace velkano
