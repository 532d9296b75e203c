/*
 * Checks how names for output files are chosen: the input's base name plus a suffix, then a local
 * time stamp if that is taken, then a counter after the stamp. Most naming rules run against an
 * invented set of taken paths, so they need no files; the last two tests use a real folder to
 * cover symbolic links. Stamps depend on the process time zone, so a test that expects one creates
 * a ZoneGuard first.
 */
#include "model/output_naming.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// 2024-03-05 07:08:09.750 UTC.
const OutputNaming::Date kDate =
    sys_days{year{2024} / 3 / 5} + hours{7} + minutes{8} + seconds{9} + milliseconds{750};

// Runs with a fixed time zone and restores the caller's afterwards.
class ZoneGuard {
 public:
  // Changes the environment of the whole process, so guards belong in their own scope, and nothing
  // else should be reading the time zone in parallel.
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
      // Copied into a string because the following setenv may invalidate the pointer that getenv
      // returned.
      saved_ = old;
    }
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    // An unset TZ has to be removed again and not set to an empty text, since the C library treats
    // the two differently.
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set on entry.
  std::optional<std::string> saved_;
};

// The returned test owns its set, so it can outlive the argument. Paths are compared as exact
// text, without normalisation.
OutputNaming::ExistsTest taken(std::set<std::string> names) {
  return [names = std::move(names)](const fs::path& p) { return names.count(p.string()) > 0; };
}

TEST(OutputNamingTest, TimestampIsZeroPaddedLocalTime) {
  {
    ZoneGuard utc("UTC");
    // The 750 milliseconds in kDate are cut off, not rounded up: the stamp ends in 09, not 10.
    EXPECT_EQ(OutputNaming::timestamp(kDate), "20240305-070809");
  }
  {
    // In POSIX zone strings the number is what must be added to local time to reach UTC, so a
    // minus sign means east: 07:08 becomes 09:08.
    ZoneGuard plusTwo("EET-2");  // two hours east of UTC, no daylight saving
    EXPECT_EQ(OutputNaming::timestamp(kDate), "20240305-090809");
  }
  {
    ZoneGuard minusTen("HST10");  // ten hours west: the previous day
    EXPECT_EQ(OutputNaming::timestamp(kDate), "20240304-210809");
  }
}

TEST(OutputNamingTest, OutputURLFallsBackToStampThenCounter) {
  ZoneGuard utc("UTC");
  const fs::path input = "/docs/Contract.final.pdf";
  const std::string plain = "/docs/Contract.final_redacted.pdf";
  const std::string stamped = "/docs/Contract.final_redacted_20240305-070809.pdf";
  const std::string second = "/docs/Contract.final_redacted_20240305-070809-2.pdf";
  const std::string third = "/docs/Contract.final_redacted_20240305-070809-3.pdf";
  struct Case {
    std::set<std::string> existing;
    std::string expected;
  };
  // Each row adds the name chosen by the row before to the taken set. The stamped name without a
  // number counts as the first, so the counter starts at 2.
  const Case cases[] = {
      {{}, plain},
      {{plain}, stamped},
      {{plain, stamped}, second},
      {{plain, stamped, second}, third},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutputNaming::outputURL(input, "redacted", kDate, taken(c.existing)).string(),
              c.expected);
  }
}

TEST(OutputNamingTest, OutputURLNamesFromBaseSuffixAndExtension) {
  // With nothing taken no stamp is ever added, so this test needs no fixed time zone.
  auto none = taken({});
  // An input without an extension still gets ".pdf".
  EXPECT_EQ(OutputNaming::outputURL("/docs/notes", "redacted", kDate, none).string(),
            "/docs/notes_redacted.pdf");
  // The dot inside the suffix is kept and ".pdf" follows it; "receipt" is not mistaken for an
  // extension.
  EXPECT_EQ(
      OutputNaming::outputURL("/docs/Contract.final.pdf", "redacted.receipt", kDate, none).string(),
      "/docs/Contract.final_redacted.receipt.pdf");
  // This form names the extension itself: "json" replaces the input's ".PDF".
  EXPECT_EQ(
      OutputNaming::outputURL("/docs/scan.PDF", "region_redacted", "json", kDate, none).string(),
      "/docs/scan_region_redacted.json");
}

TEST(OutputNamingTest, UniqueURLKeepsAFreeNameAndStampsATakenOne) {
  ZoneGuard utc("UTC");
  struct Case {
    std::string url;
    std::set<std::string> existing;
    std::string expected;
  };
  // A free name is returned untouched, even without an extension. Once it is taken, the stamp goes
  // before the extension: "b.txt" keeps ".txt", while the bare "a" gains ".pdf".
  const Case cases[] = {
      {"/out/a.pdf", {}, "/out/a.pdf"},
      {"/out/a", {}, "/out/a"},
      {"/out/a.pdf", {"/out/a.pdf"}, "/out/a_20240305-070809.pdf"},
      {"/out/a.pdf", {"/out/a.pdf", "/out/a_20240305-070809.pdf"}, "/out/a_20240305-070809-2.pdf"},
      {"/out/a", {"/out/a"}, "/out/a_20240305-070809.pdf"},
      {"/out/b.txt", {"/out/b.txt"}, "/out/b_20240305-070809.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutputNaming::uniqueURL(c.url, kDate, taken(c.existing)).string(), c.expected)
        << c.url;
  }
}

TEST(OutputNamingTest, FileExistsSeesFilesFoldersAndLinksWithoutFollowingThem) {
  testing::TempDir dir;
  fs::path file = dir.write("file.pdf", "x");
  fs::create_directory(dir.path() / "folder");
  // The link's target is never created, so a check that follows links would report the name as
  // free.
  fs::create_symlink(dir.path() / "nowhere.pdf", dir.path() / "dangling.pdf");
  EXPECT_TRUE(OutputNaming::fileExists(file));
  EXPECT_TRUE(OutputNaming::fileExists(dir.path() / "folder"));
  EXPECT_TRUE(OutputNaming::fileExists(dir.path() / "dangling.pdf"));
  EXPECT_FALSE(OutputNaming::fileExists(dir.path() / "nowhere.pdf"));
  // A missing parent folder counts as "does not exist" and raises no error.
  EXPECT_FALSE(OutputNaming::fileExists(dir.path() / "missing" / "x.pdf"));
}

TEST(OutputNamingTest, DanglingLinkAtFirstCandidateIsSkipped) {
  ZoneGuard utc("UTC");
  testing::TempDir dir;
  fs::path input = dir.write("Contract.final.pdf", "%PDF-1.4");
  fs::path target = dir.path() / "elsewhere.pdf";  // does not exist
  fs::create_symlink(target, dir.path() / "Contract.final_redacted.pdf");
  // No test is passed, so the real folder decides. The dangling link occupies the plain name;
  // opening that name for writing would create elsewhere.pdf through the link.
  fs::path result = OutputNaming::outputURL(input, "redacted", kDate);
  EXPECT_EQ(result, dir.path() / "Contract.final_redacted_20240305-070809.pdf");

  fs::create_symlink(target, dir.path() / "chosen.pdf");
  EXPECT_EQ(OutputNaming::uniqueURL(dir.path() / "chosen.pdf", kDate),
            dir.path() / "chosen_20240305-070809.pdf");
}

}  // namespace
}  // namespace velkano
