/*
 * Checks the text that passes between the application and the export worker: it must survive a
 * round trip whole, and other text must be refused. An awkward request is encoded, decoded and
 * compared piece by piece; then a valid one is damaged one key at a time; last, the answer lines
 * for progress, placed files, result and error are built and read back. The tests share no state,
 * and an empty optional from a decoder stands for text it does not accept.
 */
#include "state/export_worker_protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velkano {
namespace {

// Picks values that a careless encoding would change: bytes that are not UTF-8, line breaks,
// doubles that need all their digits, numbers that are not finite. The test compares against this
// same object, so it need not describe a run that could succeed.
WorkerRequest awkwardRequest() {
  WorkerRequest request;
  // Names no shell, option parser or UTF-8 reader would keep whole.
  request.input = std::filesystem::path("/tmp/in put/\"--term 0:x\";$(rm -rf ~)\n\xff\xfe.pdf");
  // The byte c3 opens a two-byte UTF-8 sequence but ( cannot continue it, so this name is
  // malformed in the middle, not just at its end.
  request.output = std::filesystem::path("/tmp/-o\t\\out\r\n\xc3(.pdf");
  // Pages 0 and 7 leave a gap between the keys, so the page number has to travel with its terms
  // and cannot be inferred from their position. The empty last term must not be dropped either.
  request.termMap[0] = {"Falcon", "two\nlines", "caf\xc3\xa9", "\xff not utf-8", "--keep", ""};
  request.termMap[7] = {"\"quoted\" {json}"};
  const UUID id = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  const UUID group = *UUID::parse("0A1B2C3D-4E5F-4061-8273-9485A6B7C8D9");
  // 0.30000000000000004 is what 0.1 + 0.2 gives, one step above 0.3; written with fewer than 17
  // digits it would come back as 0.3.
  request.selections.push_back(
      RegionSelection::rectangle(0, {0.1, 0.2}, {0.30000000000000004, 1}, group, true, false));
  // The largest double below 1, the smallest positive one, then NaN and the infinities, for which
  // JSON has no number. The last three arguments are the opposite of the rectangle's, so both
  // states of each are carried.
  request.selections.push_back(RegionSelection(
      id, 3, RegionSelection::Shape::polygon,
      {{0, 0},
       {std::nextafter(1.0, 0.0), 5e-324},
       {std::numeric_limits<double>::quiet_NaN(), 0.5},
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}},
      std::nullopt, false, true));
  request.textStyle = TextRedactionStyle::outlinedBlank;
  request.barTone = BarTone::mediumGray;
  request.imageFill = ImageFillColor::darkGray;
  request.keepAnnotationsAndForms = true;
  request.candidate = PlanCandidate{2, Rect{10.5, 20.25, 1e-9, 300}, Rect{-3, 4, 5, 6}};
  request.testAbort = WorkerTestAbort::afterRecordPlaced;
  return request;
}

TEST(ExportWorkerProtocol, ARequestArrivesExactlyWithOddNamesTermsAndNumbers) {
  const WorkerRequest request = awkwardRequest();
  const std::string text = ExportWorkerProtocol::encodeRequest(request);
  EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
  EXPECT_EQ(text.find("Falcon"), std::string::npos) << "terms travel as base64";
  std::optional<WorkerRequest> decoded = ExportWorkerProtocol::decodeRequest(text);
  ASSERT_TRUE(decoded);
  // native() compares the bytes as they are; path's own == goes element by element and takes a//b
  // and a/b for equal.
  EXPECT_EQ(decoded->input.native(), request.input.native());
  EXPECT_EQ(decoded->output.native(), request.output.native());
  EXPECT_EQ(decoded->termMap, request.termMap);
  ASSERT_EQ(decoded->selections.size(), 2u);
  EXPECT_EQ(decoded->selections[0], request.selections[0]);
  // NaN is unequal to itself, so the polygon cannot be compared whole like the rectangle above and
  // is checked field by field.
  const RegionSelection& polygon = decoded->selections[1];
  EXPECT_EQ(polygon.id, request.selections[1].id);
  EXPECT_EQ(polygon.pageIndex, 3);
  EXPECT_EQ(polygon.shape, RegionSelection::Shape::polygon);
  EXPECT_FALSE(polygon.groupID);
  EXPECT_FALSE(polygon.included);
  EXPECT_TRUE(polygon.explicitFullPage);
  ASSERT_EQ(polygon.points.size(), 4u);
  EXPECT_EQ(polygon.points[1].x, std::nextafter(1.0, 0.0)) << "every bit of a coordinate";
  EXPECT_EQ(polygon.points[1].y, 5e-324);
  EXPECT_TRUE(std::isnan(polygon.points[2].x)) << "an unusable selection stays unusable";
  EXPECT_EQ(polygon.points[3].x, std::numeric_limits<double>::infinity());
  EXPECT_EQ(polygon.points[3].y, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(decoded->textStyle, request.textStyle);
  EXPECT_EQ(decoded->barTone, request.barTone);
  EXPECT_EQ(decoded->imageFill, request.imageFill);
  EXPECT_TRUE(decoded->keepAnnotationsAndForms);
  EXPECT_EQ(decoded->candidate, request.candidate);
  EXPECT_EQ(decoded->testAbort, WorkerTestAbort::afterRecordPlaced);

  // Everything but the two paths stays at its default, which covers an absent candidate and empty
  // lists. No NaN is involved, so whole requests can be compared.
  WorkerRequest plain;
  plain.input = "/a.pdf";
  plain.output = "/b.pdf";
  EXPECT_EQ(ExportWorkerProtocol::decodeRequest(ExportWorkerProtocol::encodeRequest(plain)), plain);
}

TEST(ExportWorkerProtocol, AnythingElseIsNoRequest) {
  // The starting point has to decode, or the refusals below would prove nothing about the key that
  // was changed.
  nlohmann::json valid = nlohmann::json::parse(ExportWorkerProtocol::encodeRequest(
      WorkerRequest{"/a.pdf", "/b.pdf", {{0, {"x"}}}, {}, {}, {}, {}, false, {}, {}}));
  ASSERT_TRUE(ExportWorkerProtocol::decodeRequest(valid.dump()));
  struct Case {
    const char* what;
    const char* key;
    nlohmann::json value;
  };
  // Terms travel as a list of objects with a page each, so a page can be written twice, which a
  // map could not show; that is refused. The term Falcon has only letters of the base64 alphabet,
  // but its six characters are not a multiple of four as padded base64 needs.
  const std::vector<Case> cases = {
      {"another version", "version", 2},
      {"a name that is not base64", "input", "/a.pdf"},
      {"a name that is a number", "output", 3},
      {"terms as an object", "terms", nlohmann::json::object()},
      {"one page twice", "terms",
       nlohmann::json::array({{{"page", 0}, {"texts", nlohmann::json::array()}},
                              {{"page", 0}, {"texts", nlohmann::json::array()}}})},
      {"a term as plain text", "terms",
       nlohmann::json::array({{{"page", 0}, {"texts", {"Falcon"}}}})},
      {"a page that is a fraction", "terms",
       nlohmann::json::array({{{"page", 0.5}, {"texts", nlohmann::json::array()}}})},
      {"an unknown style", "textStyle", "Remove"},
      {"an unknown tone", "barTone", "grey"},
      {"an unknown fill", "imageFill", 1},
      {"keep as text", "keep", "true"},
      {"a candidate box of three numbers",
       "candidate",
       {{"page", 0}, {"candidateBox", {1, 2, 3}}, {"hitBox", {1, 2, 3, 4}}}},
      {"an unknown test seam", "testAbort", "later"},
      {"a selection without an id", "selections",
       nlohmann::json::array({{{"page", 0},
                               {"shape", "rectangle"},
                               {"points", nlohmann::json::array()},
                               {"group", nullptr},
                               {"included", true},
                               {"fullPage", false}}})},
  };
  // Each key is damaged twice, once by a wrong value and once by removal. Even candidate may not
  // be left out, although the valid request has none: its absence has to be written down.
  for (const Case& c : cases) {
    nlohmann::json changed = valid;
    changed[c.key] = c.value;
    EXPECT_FALSE(ExportWorkerProtocol::decodeRequest(changed.dump())) << c.what;
    nlohmann::json missing = valid;
    missing.erase(c.key);
    EXPECT_FALSE(ExportWorkerProtocol::decodeRequest(missing.dump())) << c.key << " missing";
  }
  EXPECT_FALSE(ExportWorkerProtocol::decodeRequest(""));
  EXPECT_FALSE(ExportWorkerProtocol::decodeRequest("[]"));
  EXPECT_FALSE(ExportWorkerProtocol::decodeRequest(valid.dump().substr(0, 40)));
  // A reader that recurses once per bracket could run out of stack here; the answer has to be a
  // plain refusal.
  EXPECT_FALSE(ExportWorkerProtocol::decodeRequest(std::string(100000, '[')));
}

TEST(ExportWorkerProtocol, LinesCarryProgressPlacementsResultAndError) {
  using Stage = RunProgress::Stage;
  const std::string oddOutput = "/tmp/out\n\xff.pdf";
  // The checks below pick these lines by index, so their order matters. 18446744073709551615 is
  // 2^64 - 1, which neither a signed 64-bit integer nor a double holds exactly, and
  // 9223372036854775808 is one past the signed maximum.
  const std::vector<std::string> lines = {
      ExportWorkerProtocol::progressLine({Stage::strict, 24, 60}),
      ExportWorkerProtocol::progressLine({Stage::pixelChecks, 0, 0}),
      ExportWorkerProtocol::placedLine(
          {WorkerLocation::record, 18446744073709551615u, 9223372036854775808u}),
      ExportWorkerProtocol::resultLine({"/tmp/out.record.json", oddOutput, true}),
      ExportWorkerProtocol::resultLine({"/tmp/r.json", std::nullopt, false}),
      ExportWorkerProtocol::errorLine("qpdf could not open the PDF: \xff\n(line 2)"),
  };
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  std::optional<WorkerLine> progress = ExportWorkerProtocol::decodeLine(lines[0]);
  ASSERT_TRUE(progress && progress->progress);
  EXPECT_EQ(progress->progress->stage, Stage::strict);
  EXPECT_EQ(progress->progress->page, 24);
  EXPECT_EQ(progress->progress->pageCount, 60);
  // A line carries one kind of message, so the other members stay empty.
  EXPECT_FALSE(progress->placed || progress->result || progress->error);
  EXPECT_EQ(ExportWorkerProtocol::decodeLine(lines[1])->progress->stage, Stage::pixelChecks);
  std::optional<WorkerLine> placed = ExportWorkerProtocol::decodeLine(lines[2]);
  ASSERT_TRUE(placed && placed->placed);
  EXPECT_EQ(*placed->placed,
            (WorkerPlaced{WorkerLocation::record, 18446744073709551615u, 9223372036854775808u}));
  std::optional<WorkerLine> result = ExportWorkerProtocol::decodeLine(lines[3]);
  ASSERT_TRUE(result && result->result);
  EXPECT_EQ(result->result->record, "/tmp/out.record.json");
  EXPECT_EQ(result->result->output->native(), oddOutput);
  EXPECT_TRUE(result->result->usedStrict);
  EXPECT_FALSE(ExportWorkerProtocol::decodeLine(lines[4])->result->output);
  EXPECT_EQ(ExportWorkerProtocol::decodeLine(lines[5])->error,
            "qpdf could not open the PDF: \xff\n(line 2)");

  // Near misses: a missing pageCount, names outside the known sets, a negative device where the
  // numbers are unsigned, and a line with two kinds of message at once.
  for (const char* stray :
       {"", "{}", "hello", "{\"progress\":{\"stage\":\"strict\",\"page\":1}}",
        "{\"progress\":{\"stage\":\"later\",\"page\":1,\"pageCount\":2}}",
        "{\"placed\":{\"location\":\"elsewhere\",\"device\":1,\"inode\":2}}",
        "{\"placed\":{\"location\":\"output\",\"device\":-1,\"inode\":2}}",
        "{\"error\":\"not base64!\"}", "{\"error\":\"\",\"result\":{}}", "{\"other\":1}"}) {
    EXPECT_FALSE(ExportWorkerProtocol::decodeLine(stray)) << stray;
  }
}

}  // namespace
}  // namespace velkano
