/*
 * Exercises files that are written under a temporary or no name and then put in place in one step,
 * against real folders on disk. A test makes a TempFile, writes it, commits or places it, then
 * checks the destination's bytes and counts the folder's entries to catch leftovers. The
 * parameterized cases run once with unnamed files and once with the named fallback, chosen by a
 * static switch that must be reset afterwards. Path helpers, rewriting in place and removal by
 * device and inode are checked at the end.
 */
#include "platform/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/descriptor.h"
#include "platform/file_identity.h"

#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::readFile;
using testing::TempDir;

// Counts names of every kind, dangling links included, so a temporary file left behind shows up as
// one entry too many.
std::size_t entries(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

TEST(TempFile, CommitNewToNeverReplaces) {
  TempDir dir;
  const auto dest = dir.write("taken.json", "original");
  {
    // Lives in its own block so that its destructor has run before the folder is counted; a
    // refused commit must leave just the original file.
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
  // The TempFile is still alive here, so its temporary name has to be gone once the commit
  // succeeds, not just at destruction.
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
    // The switch is static and would reach other TempFiles too, so it is turned off again before
    // any expectation is checked.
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

// The files a run stages: without a name (false), and the named 0600 file of file systems
// without O_TMPFILE (true).
class StagedFile : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { TempFile::refuseUnnamedForTesting(GetParam()); }
  void TearDown() override { TempFile::refuseUnnamedForTesting(false); }

  // Uses lstat so that a symbolic link is not followed, and masks off the file type bits. A failed
  // lstat gives 0, which matches neither mode expected below.
  static mode_t modeOf(const std::filesystem::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
  }
  // The mode an ordinary new file gets: 0644 less the umask, so 022 gives 0644 and 077 gives 0600.
  // The umask can be read only by setting it, hence the set to 0 and the immediate restore; it is
  // shared by the whole process.
  static mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0644 & ~mask;
  }
};

TEST_P(StagedFile, NothingHasANameUntilItIsPlaced) {
  TempDir dir;
  TempFile file = TempFile::unnamedIn(dir.path());
  ASSERT_TRUE(file.valid());
  EXPECT_EQ(file.unnamed(), !GetParam());
  // Holds for the unnamed file too, whose path is not an entry of the folder.
  EXPECT_EQ(folderOf(file.path()), dir.path());
  // Engines open it again by path to write and read it.
  testing::writeFile(file.path(), "a longer first version");
  // Shorter than the first version on purpose: a rewrite that did not truncate would leave the
  // tail of the longer text behind.
  testing::writeFile(file.path(), "bytes");
  EXPECT_EQ(readFile(file.path()), "bytes");
  if (GetParam()) {
    ASSERT_EQ(entries(dir.path()), 1u);
    const std::filesystem::path named = std::filesystem::directory_iterator(dir.path())->path();
    EXPECT_EQ(named.filename().string().rfind(".velkano.", 0), 0u) << named;
    EXPECT_EQ(modeOf(named), 0600u);
  } else {
    EXPECT_EQ(entries(dir.path()), 0u);
  }

  const auto dest = dir.path() / "out.pdf";
  std::error_code ec;
  ASSERT_TRUE(file.placeAt(dest, ec)) << ec.message();
  EXPECT_EQ(readFile(dest), "bytes");
  EXPECT_EQ(entries(dir.path()), 1u);
  // Placement also widens the private staging mode to that of a normal new file; without that step
  // the fallback's 0600 would stay on the output.
  EXPECT_EQ(modeOf(dest), newFileMode());
  // Equal device and inode show that the staged file itself got the name, and that identity()
  // describes the file at its destination.
  const std::optional<FileIdentity> placed = file.identity();
  const std::optional<FileIdentity> there = FileIdentity::of(dest);
  ASSERT_TRUE(placed && there);
  EXPECT_EQ(placed->device, there->device);
  EXPECT_EQ(placed->inode, there->inode);
  // A second placement is refused; the placed file stays when the object goes.
  EXPECT_FALSE(file.placeAt(dir.path() / "again.pdf", ec));
  file = TempFile::unnamedIn(dir.path());
  EXPECT_EQ(readFile(dest), "bytes");
}

TEST_P(StagedFile, APlacementNeverReplaces) {
  TempDir dir;
  const auto file = dir.write("taken.pdf", "theirs");
  const auto link = dir.path() / "dangling.pdf";
  // A dangling link looks absent to any check that follows links, yet its name is taken. Following
  // it would create nowhere.pdf, which is checked below.
  std::filesystem::create_symlink(dir.path() / "nowhere.pdf", link);
  const auto folder = dir.path() / "folder.pdf";
  std::filesystem::create_directory(folder);
  for (const auto& taken : {file, link, folder}) {
    SCOPED_TRACE(taken.filename().string());
    TempFile staged = TempFile::unnamedIn(dir.path());
    std::error_code ec;
    ASSERT_TRUE(staged.write("ours", ec));
    EXPECT_FALSE(staged.placeAt(taken, ec));
    EXPECT_EQ(ec, std::errc::file_exists);
  }
  EXPECT_EQ(readFile(file), "theirs");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nowhere.pdf"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // Just the file, the link and the folder: each refused staged file was destroyed at the end of
  // its turn in the loop and left no name.
  EXPECT_EQ(entries(dir.path()), 3u);
}

TEST_P(StagedFile, PlaceOverReplacesAndLeavesNothingElse) {
  TempDir dir;
  const auto dest = dir.write("out.record.json", "old");
  TempFile staged = TempFile::unnamedIn(dir.path());
  std::error_code ec;
  ASSERT_TRUE(staged.write("new", ec));
  ASSERT_TRUE(staged.placeOver(dest, ec)) << ec.message();
  EXPECT_EQ(readFile(dest), "new");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST_P(StagedFile, UnplacedOrUnsyncedFilesLeaveNothing) {
  TempDir dir;
  const auto dest = dir.path() / "out.pdf";
  {
    TempFile staged = TempFile::unnamedIn(dir.path());
    std::error_code ec;
    ASSERT_TRUE(staged.write("bytes", ec));
    // The same switch as for commits also makes a placement fail, reported as io_error, before the
    // destination gets its name.
    TempFile::failClosesForTesting(true);
    const bool placed = staged.placeAt(dest, ec);
    TempFile::failClosesForTesting(false);
    EXPECT_FALSE(placed);
    EXPECT_EQ(ec, std::errc::io_error);
    // Ownership moves even after a failed placement: the source turns invalid, and the new owner
    // cleans up when the block ends.
    TempFile moved = std::move(staged);
    EXPECT_FALSE(staged.valid());
    EXPECT_TRUE(moved.valid());
  }
  EXPECT_FALSE(std::filesystem::exists(dest));
  EXPECT_EQ(entries(dir.path()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StagedFile, ::testing::Values(false, true), [](const auto& info) {
  return std::string(info.param ? "NamedFallback" : "WithoutAName");
});

TEST(TempFile, UnnamedInAMissingFolderIsInvalid) {
  TempDir dir;
  EXPECT_FALSE(TempFile::unnamedIn(dir.path() / "missing").valid());
  // Here the parent exists but is a regular file, which must fail just like a missing one.
  EXPECT_FALSE(TempFile::unnamedIn(dir.write("file", "x")).valid());
}

TEST(TempFile, OpenFilePathsAndTheirFolders) {
  // Accepted is exactly /proc/self/fd/ followed by one or more digits up to the end. Another
  // process's table, a relative path or anything after the number is refused.
  for (const auto& [path, open] :
       std::vector<std::pair<std::string, bool>>{{"/proc/self/fd/3", true},
                                                 {"/proc/self/fd/12345", true},
                                                 {"/proc/self/fd/", false},
                                                 {"/proc/self/fd/3a", false},
                                                 {"/proc/self/fd/3/x", false},
                                                 {"/proc/1/fd/3", false},
                                                 {"proc/self/fd/3", false},
                                                 {"/tmp/out.pdf", false}}) {
    EXPECT_EQ(isOpenFilePath(path), open) << path;
  }
  EXPECT_EQ(folderOf("/a/b/out.pdf"), "/a/b");
  // A bare name yields the current folder, not an empty path that could not be opened.
  EXPECT_EQ(folderOf("out.pdf"), ".");
}

TEST(TempFile, OpenForRewritingEmptiesTheFileAndCreatesNone) {
  TempDir dir;
  const auto file = dir.write("f", "old and long");
  // Opening must empty the file: writing three bytes over the old content without truncation would
  // read back as "new and long".
  Descriptor rewritten = openForRewriting(file);
  ASSERT_TRUE(rewritten.valid());
  ASSERT_TRUE(writeAll(rewritten.fd, "new"));
  std::error_code ec;
  EXPECT_TRUE(syncAndClose(rewritten, ec)) << ec.message();
  EXPECT_EQ(readFile(file), "new");
  EXPECT_FALSE(openForRewriting(dir.path() / "missing").valid());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

TEST(FileIdentity, RemoveIfUnchangedRemovesOnlyTheSameFile) {
  TempDir dir;
  const auto file = dir.write("out.record.json", "ours");
  const std::optional<FileIdentity> ours = FileIdentity::of(file);
  ASSERT_TRUE(ours.has_value());
  // Replaced by another file at the same name: left alone.
  const auto theirs = dir.write("theirs", "theirs");
  std::filesystem::rename(theirs, file);
  EXPECT_FALSE(ours->removeIfUnchanged());
  EXPECT_EQ(readFile(file), "theirs");
  // A link to the same file is not the file.
  const std::optional<FileIdentity> replaced = FileIdentity::of(file);
  ASSERT_TRUE(replaced.has_value());
  const auto link = dir.path() / "link";
  std::filesystem::create_symlink(file, link);
  // Pairs the link's path with the target's device and inode. A check that followed the link would
  // find a match and remove the link, so the comparison has to look at the link itself.
  const FileIdentity throughLink{link, replaced->device, replaced->inode};
  EXPECT_FALSE(throughLink.removeIfUnchanged());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(replaced->removeIfUnchanged());
  EXPECT_FALSE(std::filesystem::exists(file));
  // The name is already gone, so a second removal reports false.
  EXPECT_FALSE(replaced->removeIfUnchanged());
}

}  // namespace
}  // namespace velkano
