/*
 * Checks SettingsFile, which keeps byte strings and JSON dictionaries under keys in one JSON file,
 * and the Base64 text that the byte strings are stored as. The tests write through the store and
 * then look at the file system for modes and leftovers, or write the file by hand and read it
 * through the store. Some change the umask or environment variables, which belong to the whole
 * process, so they put them back.
 */
#include "platform/key_value_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/base64.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // Drops the file type bits and keeps the permission, set-id and sticky bits.
  return info.st_mode & 07777;
}

std::size_t entries(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++n;
  }
  return n;
}

// Sets the process umask for the test's lifetime.
struct UmaskGuard {
  // umask returns the previous mask, which the destructor puts back even when an ASSERT leaves the
  // test early.
  explicit UmaskGuard(mode_t mask) : old(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old); }
  mode_t old;
};

TEST(Base64, RoundTripsEveryByteAndRejectsOtherText) {
  std::string all;
  for (int i = 0; i < 256; ++i) {
    all += static_cast<char>(i);
  }
  for (std::size_t n = 0; n <= 5; ++n) {
    // Takes the last 6 + n bytes, so lengths 6 to 11 reach each remainder of a division by three,
    // and with it each form of padding.
    std::string bytes = all.substr(250 - n);
    EXPECT_EQ(Base64::decode(Base64::encode(bytes)), bytes);
  }
  EXPECT_EQ(Base64::encode("Man"), "TWFu");
  EXPECT_EQ(Base64::encode("M"), "TQ==");
  // "TR==" has valid characters and padding, but R leaves non-zero bits after the one byte it
  // completes; "TQ==" is the accepted spelling. "TQ==TQ==" has padding in the middle.
  for (const char* bad : {"TQ=", "T===", "TR==", "TQ==TQ==", "TW Fu", "TWF*"}) {
    EXPECT_FALSE(Base64::decode(bad)) << bad;
  }
}

TEST(SettingsFile, PrivateModesWhateverTheUmaskAndNoTempFileLeft) {
  // A mask of 0 would let wide modes through, and 0777 would take even the owner's access away, so
  // modes that depend on the umask fail at one end or the other.
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0777}}) {
    testing::TempDir dir;
    SettingsFile store(SettingsFile::folderIn(dir.path() / "config"));
    {
      UmaskGuard guard(mask);
      ASSERT_TRUE(store.setData("k", "v"));
      ASSERT_TRUE(store.setDictionary("d", {{"a", 1}}));
    }
    EXPECT_EQ(modeOf(store.folder()), 0700u) << mask;
    EXPECT_EQ(modeOf(store.file()), 0600u) << mask;
    // The settings file is the one entry allowed; a temporary file left by either write would make
    // it two.
    EXPECT_EQ(entries(store.folder()), 1u);
    EXPECT_EQ(store.data("k"), "v");
    EXPECT_EQ(store.dictionary("d"), nlohmann::json({{"a", 1}}));
  }
}

TEST(SettingsFile, WiderModesAreNarrowedAtTheNextWrite) {
  testing::TempDir dir;
  SettingsFile store(dir.path() / "velkano");
  ASSERT_TRUE(store.setData("k", "v"));
  ::chmod(store.folder().c_str(), 0755);
  ::chmod(store.file().c_str(), 0644);
  ASSERT_TRUE(store.setData("k", "w"));
  EXPECT_EQ(modeOf(store.folder()), 0700u);
  EXPECT_EQ(modeOf(store.file()), 0600u);
  EXPECT_EQ(store.data("k"), "w");
}

TEST(SettingsFile, ValuesOfAnotherTypeAndUnreadableFiles) {
  testing::TempDir dir;
  SettingsFile store(dir.path() / "velkano");
  std::filesystem::create_directory(store.folder());
  // Written by hand to get values the setters would not store. "AAE=" is the two bytes 0 and 1.
  testing::writeFile(store.file(), R"({"n": 3, "s": "not base64!", "d": {"x": "y"}, "b": "AAE="})");
  EXPECT_FALSE(store.data("n"));
  EXPECT_FALSE(store.data("s"));
  EXPECT_FALSE(store.data("d"));
  EXPECT_EQ(store.data("b"), std::string("\0\1", 2));
  EXPECT_FALSE(store.dictionary("n"));
  EXPECT_FALSE(store.dictionary("missing"));
  EXPECT_EQ(store.dictionary("d"), nlohmann::json({{"x", "y"}}));

  // The first is no JSON at all; the other two are well formed but hold an array where an object
  // is needed, the last one nested 200 deep.
  for (const std::string bad : {std::string("{ not json"), std::string("[1, 2]"),
                                std::string(200, '[') + std::string(200, ']')}) {
    testing::writeFile(store.file(), bad);
    EXPECT_FALSE(store.data("b"));
    // A write over an unreadable file starts from an empty object.
    ASSERT_TRUE(store.setData("b", "x"));
    EXPECT_EQ(store.data("b"), "x");
  }
}

TEST(SettingsFile, FolderFromTheEnvironment) {
  std::optional<std::string> savedXdg, savedHome;
  // Copied into a string because setenv may invalidate the pointer from getenv. The optional keeps
  // unset apart from empty for the restore at the end.
  if (const char* v = std::getenv("XDG_CONFIG_HOME")) {
    savedXdg = v;
  }
  if (const char* v = std::getenv("HOME")) {
    savedHome = v;
  }
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(SettingsFile::defaultFolder(), std::filesystem::path("/xdg/velkano"));
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  // A relative XDG_CONFIG_HOME is ignored and gives the same folder as an unset one.
  EXPECT_EQ(SettingsFile::defaultFolder(), std::filesystem::path("/home/someone/.config/velkano"));
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsFile::defaultFolder(), std::filesystem::path("/home/someone/.config/velkano"));
  savedXdg ? ::setenv("XDG_CONFIG_HOME", savedXdg->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
  savedHome ? ::setenv("HOME", savedHome->c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace velkano
