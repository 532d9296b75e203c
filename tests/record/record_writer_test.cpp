/*
 * Tests RecordWriter piece by piece: naming and writing a record file, describing input files, and
 * building the rules, term entries and text lines that go into a record. The write tests compare
 * whole files and count the entries of a temporary folder, so that a failed write must leave the
 * folder as it was. The other tests pin exact ids and texts, because parts of a record refer to
 * each other by them, as a page check does with term-2.
 */
#include "record/record_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "model/json_writer.h"
#include "model/sample_records.h"
#include "model/verification_record_coding.h"
#include "pdf/file_digest.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::readFile;
using testing::TempDir;

// The SHA-256 of no bytes at all. An empty file that was read has this digest, while a file that
// could not be read has an empty text instead.
constexpr const char* kEmptyDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Turns a corner and a size into two opposite corners. The id is not chosen here, so tests have to
// take it from the selection they made.
RegionSelection rectOn(std::int64_t page, double x, double y, double w, double h) {
  return RegionSelection::rectangle(page, Point{x, y}, Point{x + w, y + h}, std::nullopt, true,
                                    false);
}

// The folder and the earlier dots of the name are kept, and a name without an extension just gets
// the ending added.
TEST(RecordWriter, RecordURLReplacesTheLastExtensionOnly) {
  EXPECT_EQ(RecordWriter::recordURL("/x/a.b.pdf"), "/x/a.b.record.json");
  EXPECT_EQ(RecordWriter::recordURL("/x/a"), "/x/a.record.json");
  EXPECT_EQ(RecordWriter::recordURL("/a/report_redacted.pdf"), "/a/report_redacted.record.json");
}

TEST(RecordWriter, WritesSortedUnescapedJsonThatJqLeavesAsIs) {
  TempDir dir;
  VerificationRecord record = samples::combined();
  (*record.diagnostics)["source_folder"] = "/home/user/Documents";
  const auto location = dir.path() / "contract_redacted.record.json";
  RecordWriter::write(record, location);
  const std::string written = readFile(location);
  EXPECT_EQ(written, VerificationRecordCoding::encode(record));
  EXPECT_NE(written.find("\"/home/user/Documents\""), std::string::npos);
  // JSON also allows a slash to be written with a backslash before it; the record has to use the
  // plain form, which the folder set above puts to the test.
  EXPECT_EQ(written.find("\\/"), std::string::npos);
  ASSERT_TRUE(VerificationRecordCoding::decode(written).record);
  EXPECT_EQ(*VerificationRecordCoding::decode(written).record, record);
  // The checks above have run by now, so a machine without jq skips only the comparison below.
  if (!testing::haveProgram("jq")) {
    GTEST_SKIP() << "jq is not installed";
  }
  testing::CommandResult jq =
      testing::runCommand("jq -S . " + testing::shellQuoted(location.string()));
  ASSERT_EQ(jq.exitStatus, 0);
  // jq with -S parses the text and prints it anew with sorted keys, so equality covers key order,
  // indentation, number forms and the final line break.
  EXPECT_EQ(jq.output, written);
}

TEST(RecordWriter, ExistingFileFailsTheWriteAndStaysByteIdentical) {
  TempDir dir;
  const auto location = dir.write("out.record.json", "a user's own file\n");
  try {
    RecordWriter::write(samples::refused(), location);
    // Reached only when the write did not throw. Another exception type is not caught below and
    // fails the test as well.
    FAIL() << "the write replaced an existing file";
  } catch (const RecordWriteError& e) {
    EXPECT_EQ(e.kind(), RecordWriteError::Kind::exists);
    // The message has to name the path, so that the user can tell which file is in the way.
    EXPECT_NE(std::string(e.what()).find(location.string()), std::string::npos);
  }
  EXPECT_EQ(readFile(location), "a user's own file\n");
  // Nothing else is left in the folder (no temporary file).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// The second record differs from the first, and the whole text is compared, so leftovers of the
// first would show.
TEST(RecordWriter, ReplaceFlagReplacesTheRunsOwnRecord) {
  TempDir dir;
  const auto location = dir.path() / "out.record.json";
  RecordWriter::write(samples::withheld(), location);
  VerificationRecord withPages = samples::combined();
  RecordWriter::write(withPages, location, /*replaceExisting=*/true);
  EXPECT_EQ(readFile(location), VerificationRecordCoding::encode(withPages));
}

// JSON has no form for NaN, so the encoder throws its own error type, not RecordWriteError. The
// encoding therefore has to be finished before the target is touched: a new path stays absent and
// an existing file keeps its content even with the replace flag set.
TEST(RecordWriter, NonFiniteFractionWritesNothing) {
  TempDir dir;
  VerificationRecord record = samples::withheld();
  (*record.pixel_checks)[0].changed_fraction = std::numeric_limits<double>::quiet_NaN();
  const auto fresh = dir.path() / "fresh.record.json";
  EXPECT_THROW(RecordWriter::write(record, fresh), JsonWriteError);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  const auto old = dir.write("old.record.json", "old");
  EXPECT_THROW(RecordWriter::write(record, old, true), JsonWriteError);
  EXPECT_EQ(readFile(old), "old");
  // Only old.record.json may be there: neither the fresh record nor a temporary file is left by
  // the two failed writes.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// The writer does not create the missing folder. The kind is failed and not exists, which lets a
// caller tell the two cases apart.
TEST(RecordWriter, MissingFolderFailsWithAClearError) {
  TempDir dir;
  const auto location = dir.path() / "missing" / "out.record.json";
  try {
    RecordWriter::write(samples::refused(), location);
    FAIL() << "no error";
  } catch (const RecordWriteError& e) {
    EXPECT_EQ(e.kind(), RecordWriteError::Kind::failed);
  }
  EXPECT_FALSE(std::filesystem::exists(location));
}

TEST(RecordWriter, AppInfoNamesVelkanoWithThisBuildsVersion) {
  AppInfo info = RecordWriter::appInfo();
  EXPECT_EQ(info.name, "Velkano");
  EXPECT_FALSE(info.version.empty());
  EXPECT_FALSE(info.build.empty());
  // Version and build fall back separately: an empty version becomes "0.1.0" and an empty build
  // becomes "1", whatever the other one holds.
  EXPECT_EQ(RecordWriter::appInfo("", ""), (AppInfo{"Velkano", "0.1.0", "1"}));
  EXPECT_EQ(RecordWriter::appInfo("2.3.0", ""), (AppInfo{"Velkano", "2.3.0", "1"}));
  EXPECT_EQ(RecordWriter::appInfo("", "77"), (AppInfo{"Velkano", "0.1.0", "77"}));
}

// Two well-known digests pin the algorithm as well as the lower-case hex form.
TEST(RecordWriter, Sha256HexOfBytes) {
  EXPECT_EQ(RecordWriter::sha256Hex(""), kEmptyDigest);
  EXPECT_EQ(RecordWriter::sha256Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(RecordWriter, FileRecordSaysWhenAFileWasNotRead) {
  TempDir dir;
  auto file = dir.write("in.pdf", "abc");
  // The page count is taken from the caller, as "abc" is no PDF that pages could be counted in.
  // The four flags checked below start out false.
  RecordWriter::FileDescription read = RecordWriter::fileRecord(file, 3);
  EXPECT_TRUE(read.readFully);
  EXPECT_EQ(read.record.name, "in.pdf");
  EXPECT_EQ(read.record.size_bytes, 3);
  EXPECT_EQ(read.record.sha256, RecordWriter::sha256Hex("abc"));
  EXPECT_EQ(read.record.pages, 3);
  EXPECT_FALSE(read.record.encrypted || read.record.signed_ || read.record.pdfa ||
               read.record.repaired);

  // An empty file counts as read. Its size of 0 equals that of an unread file, so readFully and
  // the digest have to tell them apart.
  RecordWriter::FileDescription empty = RecordWriter::fileRecord(dir.write("e.pdf", ""), 0);
  EXPECT_TRUE(empty.readFully);
  EXPECT_EQ(empty.record.size_bytes, 0);
  EXPECT_EQ(empty.record.sha256, kEmptyDigest);

  // The second path is the folder itself: it exists, but its bytes cannot be read as those of a
  // file.
  for (const std::filesystem::path& unreadable : {dir.path() / "missing.pdf", dir.path()}) {
    RecordWriter::FileDescription none = RecordWriter::fileRecord(unreadable, 2);
    EXPECT_FALSE(none.readFully) << unreadable;
    EXPECT_EQ(none.record.size_bytes, 0);
    EXPECT_EQ(none.record.sha256, "");
    EXPECT_EQ(none.record.pages, 2);
  }
  // Root may read a file in spite of its mode bits, so the case would prove nothing there.
  if (::geteuid() != 0) {
    auto locked = dir.write("locked.pdf", "secret");
    ::chmod(locked.c_str(), 0);
    EXPECT_FALSE(RecordWriter::fileRecord(locked, 1).readFully);
  }
}

TEST(RecordWriter, RulesOfTermsAndRegions) {
  RedactionSummary summary;
  summary.termHits = {{"alpha", 4}};
  // The index counts from zero and the id from one, so index 11 gives term-12. The hits are looked
  // up by the term's text, and a term without an entry has 0.
  Rule first = RecordWriter::termRule(0, "alpha", summary);
  EXPECT_EQ(first, (Rule{"term-1", "search_term", std::nullopt, 4}));
  EXPECT_EQ(RecordWriter::termRule(11, "missing", summary).rule_id, "term-12");
  EXPECT_EQ(RecordWriter::termRule(11, "missing", summary).hit_count, 0);

  std::vector<RegionSelection> selections = {
      rectOn(3, 0.1, 0.1, 0.2, 0.2), rectOn(0, 0.2, 0.2, 0.2, 0.2), rectOn(0, 0.5, 0.5, 0.1, 0.1)};
  // Sorting by page has to be stable: the two selections on page 0 keep the order in which they
  // were handed over, otherwise their rule ids would change places.
  std::vector<RegionSelection> ordered = RecordWriter::pageOrder(selections);
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].id, selections[1].id);
  EXPECT_EQ(ordered[1].id, selections[2].id);
  EXPECT_EQ(ordered[2].id, selections[0].id);
  std::map<UUID, std::int64_t> counts = {{selections[1].id, 9}};
  std::vector<std::string> ids;
  for (std::size_t k = 0; k < ordered.size(); ++k) {
    // The number at the end of the id is the position in the whole ordered list and not on the
    // page, which is why the single region of page 3 is region-3-2. A selection without an entry
    // in the counts gets 0 hits.
    Rule rule = RecordWriter::regionRule(k, ordered[k], counts);
    EXPECT_EQ(rule.kind, "region");
    EXPECT_FALSE(rule.hmac_sha256);
    ids.push_back(rule.rule_id);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"region-0-0", "region-0-1", "region-3-2"}));
  EXPECT_EQ(RecordWriter::regionRule(0, ordered[0], counts).hit_count, 9);
  EXPECT_EQ(RecordWriter::regionRule(1, ordered[1], counts).hit_count, 0);
}

// A page counts once for a term with at least one hit there: term-2 has 3 hits on each of two
// pages and gets 2, while term-1 with its entry of 0 gets none. Page checks are keyed by rule id,
// but the map handed to termRecord is keyed by the term's text.
TEST(RecordWriter, TermRecordsCountPagesWithHitsAndUserPerceivedCharacters) {
  std::vector<PageCheckRecord> checks = {
      PageCheckRecord{0, {{"term-2", 3}, {"term-1", 0}}, {}, false, std::nullopt},
      PageCheckRecord{4, {{"term-2", 3}}, {}, false, std::nullopt}};
  auto records = RecordWriter::termRecords({"a", "bb"}, checks);
  ASSERT_TRUE(records);
  EXPECT_EQ(*records, (std::vector<TermRecord>{{"term-1", 1, 0}, {"term-2", 2, 2}}));
  // Without page checks the terms are still listed, with 0 pages. Without terms there is no list
  // at all, even if page checks are given.
  auto absent = RecordWriter::termRecords({"a", "bb"}, std::nullopt);
  ASSERT_TRUE(absent);
  EXPECT_EQ((*absent)[1].pages, 0);
  EXPECT_FALSE(RecordWriter::termRecords({}, checks));

  // e + combining acute, a flag, a family emoji sequence, CJK.
  EXPECT_EQ(RecordWriter::termRecord(0, "Cafe\u0301", {}).characters, 4);
  EXPECT_EQ(RecordWriter::termRecord(0, "\U0001F1EF\U0001F1F5", {}).characters, 1);
  EXPECT_EQ(
      RecordWriter::termRecord(0, "\U0001F468\u200D\U0001F469\u200D\U0001F467", {}).characters, 1);
  // Two characters although the text takes six bytes in UTF-8, so neither bytes nor code units may
  // be counted.
  TermRecord cjk = RecordWriter::termRecord(2, "日本", {{"日本", 5}});
  EXPECT_EQ(cjk, (TermRecord{"term-3", 2, 5}));
}

TEST(RecordWriter, RegionText) {
  RegionSelection rect = rectOn(2, 0.1, 0.25, 0.3, 0.05);
  EXPECT_EQ(RecordWriter::regionText(rect),
            "page=2 x=0.1000 y=0.2500 w=0.3000 h=0.0500 shape=rectangle");
  // A polygon is described by its bounding box: x runs from 0.5 to 0.75 and y from 0.5 to 0.875,
  // which gives w 0.2500 and h 0.3750. The page stays zero-based in this text.
  RegionSelection polygon(UUID::random(), 0, RegionSelection::Shape::polygon,
                          {{0.5, 0.5}, {0.75, 0.5}, {0.6, 0.875}}, std::nullopt, true, false);
  EXPECT_EQ(RecordWriter::regionText(polygon),
            "page=0 x=0.5000 y=0.5000 w=0.2500 h=0.3750 shape=polygon");
}

TEST(RecordWriter, PixelCheckLines) {
  PixelCheckRecord check;
  // Zero-based in the record but printed as p1, so the line counts pages from one.
  check.page = 0;
  check.path = "text_layer+pixel";
  check.status = "pass";
  check.ink_fraction = 0.12345;
  check.changed_fraction = 0.5;
  check.detail = "ink_pixels_changed";
  struct Case {
    // An absent value and false both leave the candidate out of the line. Whether it was accepted
    // matters only once one was found.
    std::optional<bool> found, accepted;
    bool detail;
    const char* expected;
  };
  const Case cases[] = {
      {true, true, false, "p1 text_layer+pixel pass ink=0.1235 changed=0.5000 candidate=accepted"},
      {true, false, false,
       "p1 text_layer+pixel pass ink=0.1235 changed=0.5000 candidate=found-not-applied"},
      {false, false, false, "p1 text_layer+pixel pass ink=0.1235 changed=0.5000"},
      {std::nullopt, std::nullopt, true,
       "p1 text_layer+pixel pass ink=0.1235 changed=0.5000 ink_pixels_changed"},
      {true, true, true,
       "p1 text_layer+pixel pass ink=0.1235 changed=0.5000 ink_pixels_changed candidate=accepted"},
  };
  for (const Case& c : cases) {
    check.candidate_found = c.found;
    check.candidate_accepted = c.accepted;
    EXPECT_EQ(RecordWriter::pixelCheckLine(check, c.detail), c.expected);
  }
}

}  // namespace
}  // namespace velkano
