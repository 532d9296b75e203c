/*
 * Holds the JSON form of a verification record to golden files and to its error rules. Sample
 * records are encoded and compared with the files, and the files are decoded and compared with the
 * samples, so both directions are tied to the same bytes. Many of the other tests change one thing
 * in a valid record and look at the result: decode reports failure through an absent record and an
 * error text, while encode throws JsonWriteError. The end covers the path of the record file and
 * its timestamp.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "model/verification_record_coding.h"
#include "sample_records.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::readFile;

using nlohmann::json;

std::string fixture(const std::string& name) {
  return readFile(std::filesystem::path(VELKANO_TEST_FIXTURES) / "model" / name);
}

// Pairs a golden file with the function that builds its record. Calling the function gives a fresh
// record each time, so an edit in one test cannot reach another.
struct Golden {
  const char* file;
  VerificationRecord (*make)();
};

// The three loops below run over this table, so a new sample needs a row here to be covered by
// them.
const Golden kGoldens[] = {
    {"refused.record.json", samples::refused},
    {"regions_only.record.json", samples::regionsOnly},
    {"combined.record.json", samples::combined},
    {"withheld.record.json", samples::withheld},
};

TEST(VerificationRecordGolden, EncodingReproducesFileByteForByte) {
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.file);
    // Comparing strings also fixes key order, indentation, number format and the final newline,
    // not just the values.
    EXPECT_EQ(VerificationRecordCoding::encode(g.make()), fixture(g.file));
  }
}

TEST(VerificationRecordGolden, DecodeThenEncodeIsByteIdentical) {
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.file);
    std::string bytes = fixture(g.file);
    // Decoding starts from the file and not from fresh encoder output, so a mistake made alike in
    // both directions cannot cancel itself out.
    RecordDecoding decoded = VerificationRecordCoding::decode(bytes);
    // This has to be an ASSERT, because the next lines dereference the record.
    ASSERT_TRUE(decoded.record) << decoded.error;
    EXPECT_EQ(*decoded.record, g.make());
    EXPECT_EQ(VerificationRecordCoding::encode(*decoded.record), bytes);
  }
}

TEST(VerificationRecordGolden, JqSortedOutputEqualsFile) {
  // A non-zero status means that jq could not be run, and the test is then skipped, not failed.
  if (std::system("jq --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "jq is not installed";
  }
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.file);
    std::string path = std::string(VELKANO_TEST_FIXTURES) + "/model/" + g.file;
    // jq -S sorts the keys and prints in jq's own layout, so equality shows that the file already
    // has that form. The path is quoted because it passes through a shell.
    testing::CommandResult jq = testing::runCommand("jq -S . " + testing::shellQuoted(path));
    ASSERT_EQ(jq.exitStatus, 0);
    const std::string& out = jq.output;
    EXPECT_EQ(out, fixture(g.file));
  }
}

TEST(VerificationRecordGolden, RefusedRecordShape) {
  json j = json::parse(fixture("refused.record.json"));
  // An unset optional gives no key at all, while an empty page list is still written as [].
  // Readers can so tell a missing fact from an empty one.
  EXPECT_FALSE(j.contains("output"));
  EXPECT_FALSE(j.contains("terms"));
  EXPECT_FALSE(j.contains("pixel_checks"));
  EXPECT_FALSE(j.contains("page_checks"));
  EXPECT_FALSE(j["input"].contains("encrypted"));
  EXPECT_FALSE(j["rule_snapshot"].contains("text_style"));
  EXPECT_EQ(j["rule_snapshot"]["pages"], json::array());
  EXPECT_EQ(j["diagnostics"], (json{{"pipeline", "preflight"}, {"reason", "user_password"}}));
}

// Applies `edit` to the parsed combined golden record and decodes the result.
RecordDecoding decodeEdited(void (*edit)(json&)) {
  // The file is parsed anew for each call, so edits from one case do not carry over to the next.
  json j = json::parse(fixture("combined.record.json"));
  edit(j);
  return VerificationRecordCoding::decode(j.dump());
}

// edit is a plain function pointer, so the lambdas in these tables cannot capture anything and
// must work with constants.
struct Rejection {
  const char* name;
  void (*edit)(json&);
};

TEST(VerificationRecordDecode, RejectsBrokenRecords) {
  // The unedited file decodes, so a rejection comes from the one edit in the row.
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds; it is valid JSON,
  // but must not wrap to a negative page count.
  const Rejection cases[] = {
      {"unknown outcome", [](json& j) { j["outcome"] = "passed"; }},
      {"outcome in another case", [](json& j) { j["outcome"] = "Pass"; }},
      {"unknown support mode", [](json& j) { j["support"]["mode"] = "strict-only"; }},
      {"fraction in an integer field", [](json& j) { j["input"]["size_bytes"] = 3.5; }},
      {"fraction in a nested integer",
       [](json& j) { j["page_checks"][1]["terms"][0]["hits"] = 0.5; }},
      {"integer beyond 64 bits", [](json& j) { j["input"]["pages"] = 9223372036854775808ULL; }},
      {"huge float in an integer field", [](json& j) { j["input"]["pages"] = 1e30; }},
      {"missing required key", [](json& j) { j["input"].erase("sha256"); }},
      {"mistyped required key", [](json& j) { j["checks"][0]["id"] = 1; }},
      {"null required key", [](json& j) { j["created_at"] = nullptr; }},
      {"mistyped optional key", [](json& j) { j["checks"][0]["count"] = "0"; }},
      {"string fraction",
       [](json& j) {
         // The combined record has no pixel_checks, so this row supplies a whole entry in which
         // just ink_fraction is mistyped. The integer 1 for changed_fraction is allowed.
         j["pixel_checks"] = json::parse(
             R"([{"page":0,"path":"p","status":"pass","ink_fraction":"0",
                                           "changed_fraction":1,"detail":"d"}])");
       }},
      {"top level array", [](json& j) { j = json::array({j}); }},
      {"non-string diagnostic", [](json& j) { j["diagnostics"]["term_count"] = 2; }},
  };
  for (const Rejection& c : cases) {
    SCOPED_TRACE(c.name);
    RecordDecoding decoded = decodeEdited(c.edit);
    // A failed decode must leave no record and must also say why.
    EXPECT_FALSE(decoded.record);
    EXPECT_FALSE(decoded.error.empty());
  }
}

TEST(VerificationRecordDecode, MalformedBoxIsAbsentAndTheRestStands) {
  // These are valid JSON but not four numbers in an array: the length is wrong, a member has the
  // wrong type, or there is no array.
  const char* malformed[] = {
      "[1,2,3]",     "[1,2,3,4,5]", "[]", "[1,2,\"3\",4]", "[1,2,3,null]", "[[1],2,3,4]",
      "\"1 2 3 4\"", "{\"x\":1}",   "4",  "true"};
  for (const char* box : malformed) {
    SCOPED_TRACE(box);
    json j = json::parse(fixture("combined.record.json"));
    // hit_box_before is well formed in each case and the other two boxes are not, which shows that
    // a malformed box does not take its neighbour with it.
    j["pixel_checks"] = json::parse(
        std::string(R"([{"page":0,"path":"p","status":"uncertain","ink_fraction":0,)") +
        R"("changed_fraction":1,"detail":"d","hit_box_before":[1,2,3,4],"candidate_box":)" + box +
        R"(,"hit_box_after":)" + box + "}]");
    RecordDecoding decoded = VerificationRecordCoding::decode(j.dump());
    ASSERT_TRUE(decoded.record) << decoded.error;
    const PixelCheckRecord& check = decoded.record->pixel_checks->at(0);
    EXPECT_FALSE(check.candidate_box);
    EXPECT_FALSE(check.hit_box_after);
    EXPECT_EQ(check.hit_box_before, (RecordBox{1, 2, 3, 4}));
    EXPECT_EQ(check.detail, "d");
    // The input is compared with that of the unedited file, to show that the parts outside
    // pixel_checks are untouched.
    EXPECT_EQ(decoded.record->input,
              VerificationRecordCoding::decode(fixture("combined.record.json")).record->input);
  }
  // The same box beside a broken member still fails the record.
  json j = json::parse(fixture("combined.record.json"));
  j["pixel_checks"] = json::parse(
      R"([{"page":"0","path":"p","status":"pass","ink_fraction":0,"changed_fraction":1,)"
      R"("detail":"d","candidate_box":[1,2,3]}])");
  EXPECT_FALSE(VerificationRecordCoding::decode(j.dump()).record);
}

// What a record says of its files and of itself must be possible: a digest of 64 lower-case
// hex digits (or none, for a file that could not be read), a size of zero or more, the one
// record version this build writes.
TEST(VerificationRecordDecode, RejectsImpossibleFileFactsAndUnknownVersions) {
  // 64 times 'D' and 63 times 'd' plus 'g' both have the right length, so these two rows test the
  // permitted characters alone.
  const Rejection cases[] = {
      {"short digest", [](json& j) { j["output"]["sha256"] = "abc"; }},
      {"upper-case digest", [](json& j) { j["input"]["sha256"] = std::string(64, 'D'); }},
      {"digest with a non-hex digit",
       [](json& j) { j["input"]["sha256"] = std::string(63, 'd') + "g"; }},
      {"negative size", [](json& j) { j["output"]["size_bytes"] = -1; }},
      {"unknown version", [](json& j) { j["record_version"] = "2.0"; }},
      {"version as a number text", [](json& j) { j["record_version"] = "1"; }},
  };
  for (const Rejection& c : cases) {
    SCOPED_TRACE(c.name);
    RecordDecoding decoded = decodeEdited(c.edit);
    EXPECT_FALSE(decoded.record);
    EXPECT_FALSE(decoded.error.empty());
  }
  // An input that could not be read is recorded without a digest, as the refused run writes it.
  RecordDecoding unread = decodeEdited([](json& j) {
    j["input"]["sha256"] = "";
    j["input"]["size_bytes"] = 0;
  });
  EXPECT_TRUE(unread.record) << unread.error;
}

TEST(VerificationRecordDecode, RejectsTextThatIsNotARecord) {
  // The texts fail at different stages: some are not JSON, one is a valid object that lacks most
  // keys, and the last starts with bytes that are not UTF-8.
  for (const char* text : {"", "{", "not json", "{\"outcome\":\"pass\"}", "\xff\xfe{}"}) {
    EXPECT_FALSE(VerificationRecordCoding::decode(text).record) << text;
  }
  // A parser that calls itself for each level could run out of stack on 100000 open brackets.
  // decode has to return a failure, not crash.
  std::string deep(100000, '[');
  EXPECT_FALSE(VerificationRecordCoding::decode("{\"x\":" + deep).record);
  // Here the 200 brackets are closed again, so the text is well-formed JSON and must be refused
  // for another reason than its syntax.
  std::string nested = "{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_FALSE(VerificationRecordCoding::decode(nested).record);
}

TEST(VerificationRecordDecode, RejectsNumbersBeyondTheDoubleRange) {
  std::string text = fixture("withheld.record.json");
  // The edit is made in the text because a parsed json number cannot hold 1e400; the largest
  // double is about 1.8e308.
  std::string key = "\"ink_fraction\": 0";
  std::size_t at = text.find(key);
  // If the spacing in the file changed, find would give npos and replace would throw
  // std::out_of_range. This stops the test with a clear message first.
  ASSERT_NE(at, std::string::npos);
  text.replace(at, key.size(), "\"ink_fraction\": 1e400");
  RecordDecoding decoded = VerificationRecordCoding::decode(text);
  EXPECT_FALSE(decoded.record);
  EXPECT_FALSE(decoded.error.empty());
}

TEST(VerificationRecordDecode, AcceptsExtraKeysNullOptionalsAndWholeFloats) {
  // These are differences a reader must tolerate: unknown keys, null in place of an optional,
  // optional fields the sample leaves out, and a status text it does not know.
  RecordDecoding decoded = decodeEdited([](json& j) {
    j["future_key"] = {{"nested", true}};
    j["input"]["volume"] = "x";
    j["checks"][0]["weight"] = 3;
    j["checks"][1]["count"] = nullptr;
    j["output"]["encrypted"] = nullptr;
    j["terms"] = nullptr;
    j["support"]["reason_detail"] = nullptr;
    j["notifications"][0]["detail"] = nullptr;
    j["input"]["repaired"] = true;
    j["rule_snapshot"]["mask_text"] = "legacy";
    j["rule_snapshot"]["rules"][0]["hmac_sha256"] = "00";
    j["checks"][0]["status"] = "unheard_of";
    // dump writes 204800.0, so the decoder meets a float. It is accepted because it has no
    // fraction, unlike the 3.5 rejected above.
    j["input"]["size_bytes"] = 204800.0;
    // A missing key has the same effect as the null given to terms: the optional is absent.
    j.erase("page_checks");
  });
  ASSERT_TRUE(decoded.record) << decoded.error;
  const VerificationRecord& r = *decoded.record;
  EXPECT_FALSE(r.terms);
  EXPECT_FALSE(r.page_checks);
  EXPECT_FALSE(r.checks[1].count);
  EXPECT_EQ(r.checks[0].status, "unheard_of");
  EXPECT_EQ(r.input.size_bytes, 204800);
  EXPECT_EQ(r.input.repaired, true);
  EXPECT_EQ(r.rule_snapshot.mask_text, "legacy");
  EXPECT_EQ(r.rule_snapshot.rules[0].hmac_sha256, "00");
}

TEST(VerificationRecordDecode, AcceptsEveryOutcomeRawValue) {
  // Looping over allCases covers an outcome added later without an edit here. The refused record
  // serves for each of them, so decode must not demand that the outcome agrees with the other
  // fields.
  for (Outcome o : allCases<Outcome>()) {
    VerificationRecord r = samples::refused();
    r.outcome = o;
    RecordDecoding decoded = VerificationRecordCoding::decode(VerificationRecordCoding::encode(r));
    ASSERT_TRUE(decoded.record) << decoded.error;
    EXPECT_EQ(decoded.record->outcome, o);
  }
}

TEST(VerificationRecordEncode, RefusesNonFiniteNumbers) {
  // JSON has no notation for these three values, so encode has to throw; anything it wrote would
  // be invalid or would read back as something else.
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (double value : bad) {
    VerificationRecord a = samples::withheld();
    a.pixel_checks->at(0).ink_fraction = value;
    EXPECT_THROW(VerificationRecordCoding::encode(a), JsonWriteError);
    VerificationRecord b = samples::withheld();
    // This value sits inside a box, so numbers in nested arrays are checked as well as plain
    // fields.
    b.pixel_checks->at(0).candidate_box->at(2) = value;
    EXPECT_THROW(VerificationRecordCoding::encode(b), JsonWriteError);
  }
}

TEST(VerificationRecordEncode, ReplacesEachInvalidUtf8ByteOfANameWithReplacementCharacter) {
  VerificationRecord r = samples::combined();
  r.input.name = "bad\xff\xc3name\xed\xa0\x80.pdf";  // stray byte, cut sequence, surrogate
  r.output->name = "caf\xc3\xa9.pdf";                // valid UTF-8 stays as is
  std::string text;
  // A Linux file name can hold bytes that are not UTF-8, which JSON text does not allow. encode
  // therefore changes the name and does not throw.
  ASSERT_NO_THROW(text = VerificationRecordCoding::encode(r));
  RecordDecoding decoded = VerificationRecordCoding::decode(text);
  ASSERT_TRUE(decoded.record) << decoded.error;
  // U+FFFD is EF BF BD in UTF-8. It stands for one bad byte, not for a whole bad sequence: \xff
  // and \xc3 give two, and the three bytes of the surrogate give three.
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(decoded.record->input.name, "bad" + fffd + fffd + "name" + fffd + fffd + fffd + ".pdf");
  EXPECT_EQ(decoded.record->output->name, "caf\xc3\xa9.pdf");
}

TEST(VerificationRecordEncode, LeavesSlashUnescapedAndOmitsAbsentOptionals) {
  std::string text = VerificationRecordCoding::encode(samples::combined());
  EXPECT_NE(text.find("\"source_folder\": \"/home/user/Documents\""), std::string::npos);
  // JSON also permits an escaped slash, but the golden files have it plain, so the other form
  // would break the byte comparison.
  EXPECT_EQ(text.find("\\/"), std::string::npos);
  EXPECT_EQ(text.find("null"), std::string::npos);

  json ok = VerificationRecordCoding::toJson(Support{SupportMode::precision, "ok", {}});
  // Equality with an object of two keys also proves that reason_detail was not written.
  EXPECT_EQ(ok, (json{{"mode", "precision"}, {"reason_code", "ok"}}));
  json notice = VerificationRecordCoding::toJson(NotificationEvent{"c", "m", "proceed", "en", {}});
  EXPECT_FALSE(notice.contains("detail"));
}

TEST(VerificationRecordEncode, SortsDiagnosticsKeysByCharacterCode) {
  VerificationRecord r = samples::regionsOnly();
  (*r.diagnostics)["region_10"] = "a";
  (*r.diagnostics)["region_2"] = "b";
  (*r.diagnostics)["Region_Z"] = "c";
  std::string text = VerificationRecordCoding::encode(r);
  // The quotes belong to the search text, so a key is not found inside a longer one.
  auto at = [&](const char* key) { return text.find(std::string("\"") + key + "\""); };
  // 'R' is 82 and 'r' is 114, so Region_Z comes first. region_10 precedes region_2 because '1' is
  // less than '2'; the digits are not read as a number. region_count is last, since letters follow
  // digits.
  EXPECT_LT(at("Region_Z"), at("region_0"));
  EXPECT_LT(at("region_0"), at("region_10"));
  EXPECT_LT(at("region_10"), at("region_2"));
  EXPECT_LT(at("region_2"), at("region_count"));
}

TEST(VerificationRecordEncode, WritesTextLayerClearedOnlyWhenTrue) {
  VerificationRecord r = samples::regionsOnly();
  // The sample leaves this field empty. Set to false it gives no key either, so a reader cannot
  // tell false from absent.
  r.page_checks->at(0).text_layer_cleared = false;
  EXPECT_EQ(VerificationRecordCoding::encode(r).find("text_layer_cleared"), std::string::npos);
}

TEST(RecordLocation, ReplacesTheLastExtension) {
  // Only the last extension is replaced, so archive.tar.pdf keeps its .tar. A name without an
  // extension gets the new one appended, and upper case makes no difference.
  const std::pair<const char*, const char*> cases[] = {
      {"/out/report_redacted.pdf", "/out/report_redacted.record.json"},
      {"/out/archive.tar.pdf", "/out/archive.tar.record.json"},
      {"/out/noext", "/out/noext.record.json"},
      {"relative.PDF", "relative.record.json"},
  };
  for (const auto& [output, record] : cases) {
    EXPECT_EQ(RecordLocation::forOutput(output), std::filesystem::path(record)) << output;
  }
}

TEST(RecordTimestamp, FormatsUtcWithSecondsAndZ) {
  // 1741010709 is 20150 days of 86400 seconds plus 50709 seconds, and 50709 = 14 * 3600 + 5 * 60 +
  // 9, which gives 14:05:09.
  EXPECT_EQ(RecordTimestamp::format(1741010709), "2025-03-03T14:05:09Z");
  EXPECT_EQ(RecordTimestamp::format(0), "1970-01-01T00:00:00Z");
  // The current time is not predictable, so just the length is checked: 10 for the date, 1 for T,
  // 8 for the time and 1 for Z.
  EXPECT_EQ(RecordTimestamp::now().size(), 20u);
}

}  // namespace
}  // namespace velkano
