/*
 * Checks FileBytes::scan, which counts several byte patterns in one file and returns its size with
 * the counts in the order of the patterns.
 */
#include "analysis/file_bytes.h"

#include <gtest/gtest.h>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

TEST(FileBytes, CountsAcrossPieceBoundaries) {
  // The file spans several pieces of 1048576 bytes. Each replacement below is as long as what it
  // replaces, so later offsets stay valid.
  const std::size_t piece = 1 << 20;
  std::string bytes(3 * piece, 'x');
  bytes.replace(piece - 2, 5, "%%EOF");    // straddles the first boundary
  bytes.replace(2 * piece - 1, 3, "aaa");  // one non-overlapping "aa", across a boundary
  bytes.replace(2 * piece + 10, 10, "/ByteRange");
  // Starts exactly at 3 * piece, so one marker crosses a boundary and the other begins on one.
  bytes += "%%EOF";
  testing::TempDir dir;
  auto scan = FileBytes::scan(dir.write("big.bin", bytes), {"%%EOF", "aa", "/ByteRange", "zz"});
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->size, bytes.size());
  EXPECT_EQ(scan->counts, (std::vector<std::uint64_t>{2, 1, 1, 0}));
}

TEST(FileBytes, NonOverlappingAndUnreadable) {
  testing::TempDir dir;
  auto scan = FileBytes::scan(dir.write("a", "aaaa%%EOF%%EOF"), {"aa", "%%EOF"});
  ASSERT_TRUE(scan);
  // Matching goes on after the end of a hit: "aaaa" holds "aa" twice, not three times.
  EXPECT_EQ(scan->counts, (std::vector<std::uint64_t>{2, 2}));
  EXPECT_FALSE(FileBytes::scan(dir.path() / "missing", {"a"}));
  // A directory gives no result, like a missing path, while the empty file below gives a result of
  // size 0.
  EXPECT_FALSE(FileBytes::scan(dir.path(), {"a"}));
  auto empty = FileBytes::scan(dir.write("e", ""), {"a"});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);
}

}  // namespace
}  // namespace velkano
