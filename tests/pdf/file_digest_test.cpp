/*
 * Checks SHA-256 digests of byte strings and of files, and their hexadecimal forms. Known digests
 * pin the algorithm itself, and a larger file is then compared with the same bytes hashed in
 * memory. Paths that cannot be read as files must give no value.
 */
#include "pdf/file_digest.h"

#include <gtest/gtest.h>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::TempDir;

constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr const char* kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(FileDigestTest, AbcIsThePublishedVector) {
  EXPECT_EQ(hexDigest(FileDigest::sha256OfBytes("abc")), kAbc);
  TempDir dir;
  EXPECT_EQ(FileDigest::sha256Hex(dir.write("abc.bin", "abc")), kAbc);
}

TEST(FileDigestTest, EmptyFile) {
  TempDir dir;
  EXPECT_EQ(FileDigest::sha256Hex(dir.write("empty.bin", "")), kEmpty);
}

TEST(FileDigestTest, FileReadInChunksMatchesWholeBuffer) {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) {
    bytes += static_cast<char>((i * 7919) & 0xff);
  }
  TempDir dir;
  EXPECT_EQ(FileDigest::sha256Hex(dir.write("big.bin", bytes)),
            hexDigest(FileDigest::sha256OfBytes(bytes)));
  // contents returns size and digest together, and both must agree with the buffer that was
  // written.
  std::optional<FileDigest::Contents> contents = FileDigest::contents(dir.path() / "big.bin");
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->size, bytes.size());
  EXPECT_EQ(contents->digest, FileDigest::sha256OfBytes(bytes));
}

TEST(FileDigestTest, UnreadableFileIsAbsent) {
  TempDir dir;
  EXPECT_FALSE(FileDigest::sha256Hex(dir.path() / "missing.bin"));
  // A directory exists but has no bytes to hash, so it is treated like a missing file.
  EXPECT_FALSE(FileDigest::sha256Hex(dir.path()));
  EXPECT_FALSE(FileDigest::contents(dir.path()));
}

TEST(FileDigestTest, HexByteStringsAreTwoLowerCaseDigitsPerByte) {
  std::vector<std::string> parts = hexByteStrings(FileDigest::sha256OfBytes("abc"));
  ASSERT_EQ(parts.size(), 32u);
  EXPECT_EQ(parts.front(), "ba");
  EXPECT_EQ(parts[1], "78");
  EXPECT_EQ(parts.back(), "ad");
  // A byte below 16 must keep its leading zero, "0a" and not "a".
  SHA256Digest small{};
  small[0] = 0x0a;
  EXPECT_EQ(hexByteStrings(small)[0], "0a");
}

}  // namespace
}  // namespace velkano
