/*
 * Turns worker requests and the worker's output lines into one-line JSON text and back. The
 * encoders build an object out of small value helpers, and the decoding helpers throw Malformed
 * through require as soon as a value has the wrong shape. decodeRequest and decodeLine catch that
 * and give an absent result, so a message is taken whole or not at all. Nothing is kept between
 * calls. Member names must match between each encoder and its decoder, and the two name tables
 * must follow the order of their enums.
 */
#include "state/export_worker_protocol.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "model/json_reader.h"
#include "model/raw_value.h"
#include "platform/base64.h"

namespace velkano {

using nlohmann::json;

namespace {

// Thrown inside the decoders for anything the encoders did not make.
struct Malformed {};

// The throw unwinds from any depth of nested helpers to the catch in decodeRequest or decodeLine,
// so the helpers can return plain values instead of optionals.
void require(bool holds) {
  if (!holds) {
    throw Malformed{};
  }
}

// JSON strings must be UTF-8, and dump() throws on one that is not, so a file name holding the
// byte 0xFF could not travel raw. As base64 it can: "abc" goes out as "YWJj".
json bytes(std::string_view text) {
  return Base64::encode(text);
}

std::string bytesOf(const json& value) {
  require(value.is_string());
  std::optional<std::string> decoded = Base64::decode(value.get_ref<const std::string&>());
  require(decoded.has_value());
  return *decoded;
}

// On POSIX native() is the path's own byte string, so no character conversion takes place in
// either direction.
json pathValue(const std::filesystem::path& path) {
  return bytes(path.native());
}

std::filesystem::path pathOf(const json& value) {
  return std::filesystem::path(bytesOf(value));
}

// A coordinate: a JSON number, or for the values JSON has no number for, their name.
json coordinate(double value) {
  // Left as numbers, NaN and the infinities would be dumped as null, which coordinateOf refuses.
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  return value;
}

// Whole numbers are accepted as well as fractions, so 12 comes back as 12.0. A string must be one
// of the three names exactly.
double coordinateOf(const json& value) {
  if (value.is_number()) {
    return value.get<double>();
  }
  require(value.is_string());
  const std::string& name = value.get_ref<const std::string&>();
  if (name == "nan") {
    return std::numeric_limits<double>::quiet_NaN();
  }
  require(name == "inf" || name == "-inf");
  return name == "inf" ? std::numeric_limits<double>::infinity()
                       : -std::numeric_limits<double>::infinity();
}

// The four values are told apart by position alone, so this order and the one in rectOf must
// change together.
json rectValue(const Rect& rect) {
  return json::array(
      {coordinate(rect.x), coordinate(rect.y), coordinate(rect.width), coordinate(rect.height)});
}

Rect rectOf(const json& value) {
  require(value.is_array() && value.size() == 4);
  return Rect{coordinateOf(value[0]), coordinateOf(value[1]), coordinateOf(value[2]),
              coordinateOf(value[3])};
}

// A missing member is refused, while an additional one goes unnoticed. The reference returned
// points into `object`, so the parsed document must outlive it; both decoders keep theirs in a
// local until they return.
const json& member(const json& object, const char* key) {
  require(object.is_object());
  auto found = object.find(key);
  require(found != object.end());
  return *found;
}

// The library stores signed and unsigned integers apart, and is_number_integer accepts both. A
// float such as 1.0 is refused.
std::int64_t integerOf(const json& value) {
  require(value.is_number_integer());
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    // Without this bound 9223372036854775808, one above the signed maximum, would turn negative in
    // the cast.
    require(unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    return static_cast<std::int64_t>(unsignedValue);
  }
  return value.get<std::int64_t>();
}

// Covers the full 64-bit range that integerOf would cut in half; negative numbers are refused.
std::uint64_t unsignedOf(const json& value) {
  require(value.is_number_unsigned());
  return value.get<std::uint64_t>();
}

bool booleanOf(const json& value) {
  require(value.is_boolean());
  return value.get<bool>();
}

// A name the enum does not know refuses the whole message instead of falling back to a default
// case.
template <class E>
E caseOf(const json& value) {
  require(value.is_string());
  std::optional<E> found = fromRawValue<E>(value.get_ref<const std::string&>());
  require(found.has_value());
  return *found;
}

UUID uuidOf(const json& value) {
  require(value.is_string());
  std::optional<UUID> id = UUID::parse(value.get_ref<const std::string&>());
  require(id.has_value());
  return *id;
}

// Each position is the numeric value of a WorkerTestAbort case: afterPass is 2 and reads
// "after-pass". A case added to the enum without a name here would make abortName read past the
// end.
constexpr std::string_view kAbortNames[] = {"none", "start", "after-pass", "record-placed"};

std::string_view abortName(WorkerTestAbort abort) {
  return kAbortNames[static_cast<std::size_t>(abort)];
}

// The index of the matching name is cast back to the enum, so "record-placed", found at 3, gives
// afterRecordPlaced.
WorkerTestAbort abortOf(const json& value) {
  require(value.is_string());
  for (std::size_t i = 0; i < std::size(kAbortNames); ++i) {
    if (value.get_ref<const std::string&>() == kAbortNames[i]) {
      return static_cast<WorkerTestAbort>(i);
    }
  }
  throw Malformed{};
}

// progressLine indexes this with the stage's numeric value and stageOf casts the index back, so
// the order has to be that of RunProgress::Stage.
constexpr std::string_view kStageNames[] = {"precision_pass", "output_checks", "strict",
                                            "pixel_checks"};

RunProgress::Stage stageOf(const json& value) {
  require(value.is_string());
  for (std::size_t i = 0; i < std::size(kStageNames); ++i) {
    if (value.get_ref<const std::string&>() == kStageNames[i]) {
      return static_cast<RunProgress::Stage>(i);
    }
  }
  throw Malformed{};
}

// A selection without a group writes an explicit null. selectionOf needs the member to be there,
// so a null means no group and a missing member means a malformed message.
json selectionValue(const RegionSelection& selection) {
  json points = json::array();
  for (const Point& point : selection.points) {
    points.push_back(json::array({coordinate(point.x), coordinate(point.y)}));
  }
  return json{{"id", selection.id.uuidString()},
              {"page", selection.pageIndex},
              {"shape", std::string(RegionSelection::rawValue(selection.shape))},
              {"points", points},
              {"group", selection.groupID ? json(selection.groupID->uuidString()) : json(nullptr)},
              {"included", selection.included},
              {"fullPage", selection.explicitFullPage}};
}

// The shape is checked before the points are read, and the points keep the order in which they
// were sent.
RegionSelection selectionOf(const json& value) {
  const json& shapeValue = member(value, "shape");
  require(shapeValue.is_string());
  std::optional<RegionSelection::Shape> shape =
      RegionSelection::shapeFromRawValue(shapeValue.get_ref<const std::string&>());
  require(shape.has_value());
  const json& pointsValue = member(value, "points");
  require(pointsValue.is_array());
  std::vector<Point> points;
  for (const json& point : pointsValue) {
    require(point.is_array() && point.size() == 2);
    points.push_back(Point{coordinateOf(point[0]), coordinateOf(point[1])});
  }
  const json& group = member(value, "group");
  std::optional<UUID> groupID;
  if (!group.is_null()) {
    groupID = uuidOf(group);
  }
  return RegionSelection(uuidOf(member(value, "id")), integerOf(member(value, "page")), *shape,
                         std::move(points), groupID, booleanOf(member(value, "included")),
                         booleanOf(member(value, "fullPage")));
}

std::string oneLine(const json& value) {
  // Every string member is base64 or ASCII, so the text holds no line feed.
  return value.dump();
}

}  // namespace

std::string ExportWorkerProtocol::encodeRequest(const WorkerRequest& request) {
  json terms = json::array();
  // JSON object keys can only be strings, so the map becomes an array of entries with a numeric
  // page. Page 0 with the term "a" gives [{"page":0,"texts":["YQ=="]}].
  for (const auto& [page, texts] : request.termMap) {
    json encoded = json::array();
    for (const std::string& text : texts) {
      encoded.push_back(bytes(text));
    }
    terms.push_back(json{{"page", page}, {"texts", encoded}});
  }
  json selections = json::array();
  for (const RegionSelection& selection : request.selections) {
    selections.push_back(selectionValue(selection));
  }
  // Stays null for the combined run; an object here is what makes the request an
  // accepted-candidate run.
  json candidate = nullptr;
  if (request.candidate) {
    candidate = json{{"page", request.candidate->page},
                     {"candidateBox", rectValue(request.candidate->candidateBox)},
                     {"hitBox", rectValue(request.candidate->hitBox)}};
  }
  json value{{"version", version},
             {"input", pathValue(request.input)},
             {"output", pathValue(request.output)},
             {"terms", terms},
             {"selections", selections},
             {"textStyle", std::string(rawValue(request.textStyle))},
             {"barTone", std::string(rawValue(request.barTone))},
             {"imageFill", std::string(rawValue(request.imageFill))},
             {"keep", request.keepAnnotationsAndForms},
             {"candidate", candidate},
             {"testAbort", std::string(abortName(request.testAbort))}};
  return oneLine(value);
}

std::optional<WorkerRequest> ExportWorkerProtocol::decodeRequest(std::string_view text) {
  // Three kinds of failure end as an absent request: a failed require, text the reader rejects,
  // and a library access to a value of the wrong kind. The half-filled request is a local and is
  // dropped with them.
  try {
    const json value = JsonReader::parse(text);
    // Checked before the other members, so a request of another version is refused before its
    // content is interpreted.
    require(integerOf(member(value, "version")) == version);
    WorkerRequest request;
    request.input = pathOf(member(value, "input"));
    request.output = pathOf(member(value, "output"));
    const json& terms = member(value, "terms");
    require(terms.is_array());
    for (const json& entry : terms) {
      const std::int64_t page = integerOf(member(entry, "page"));
      // The encoder walks a map and so writes each page once. A repeated page is refused here
      // rather than merged into the earlier entry.
      require(!request.termMap.contains(page));
      const json& texts = member(entry, "texts");
      require(texts.is_array());
      // Indexing creates the entry even when `texts` is empty, so a page with no terms survives
      // the round trip and the request compares equal.
      std::vector<std::string>& decoded = request.termMap[page];
      for (const json& item : texts) {
        decoded.push_back(bytesOf(item));
      }
    }
    const json& selections = member(value, "selections");
    require(selections.is_array());
    for (const json& selection : selections) {
      request.selections.push_back(selectionOf(selection));
    }
    request.textStyle = caseOf<TextRedactionStyle>(member(value, "textStyle"));
    request.barTone = caseOf<BarTone>(member(value, "barTone"));
    request.imageFill = caseOf<ImageFillColor>(member(value, "imageFill"));
    request.keepAnnotationsAndForms = booleanOf(member(value, "keep"));
    const json& candidate = member(value, "candidate");
    if (!candidate.is_null()) {
      request.candidate = PlanCandidate{integerOf(member(candidate, "page")),
                                        rectOf(member(candidate, "candidateBox")),
                                        rectOf(member(candidate, "hitBox"))};
    }
    request.testAbort = abortOf(member(value, "testAbort"));
    return request;
  } catch (const Malformed&) {
    return std::nullopt;
  } catch (const JsonReadError&) {
    return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// The one outer member names the kind of line, and decodeLine picks its branch by it. A report for
// the strict stage gives {"progress":{"page":2,"pageCount":5,"stage":"strict"}}.
std::string ExportWorkerProtocol::progressLine(const RunProgress::Report& report) {
  return oneLine(json{{"progress",
                       {{"stage", std::string(kStageNames[static_cast<std::size_t>(report.stage)])},
                        {"page", report.page},
                        {"pageCount", report.pageCount}}}});
}

std::string ExportWorkerProtocol::placedLine(const WorkerPlaced& placed) {
  return oneLine(
      json{{"placed",
            {{"location", placed.location == WorkerLocation::output ? "output" : "record"},
             {"device", placed.device},
             {"inode", placed.inode}}}});
}

// A null output says that the run released none, and decodeLine turns it back into an absent path.
std::string ExportWorkerProtocol::resultLine(const WorkerResult& result) {
  return oneLine(json{{"result",
                       {{"record", pathValue(result.record)},
                        {"output", result.output ? pathValue(*result.output) : json(nullptr)},
                        {"usedStrict", result.usedStrict}}}});
}

// The description may hold any bytes, line feeds included; base64 keeps them from breaking the
// line or the JSON.
std::string ExportWorkerProtocol::errorLine(std::string_view description) {
  return oneLine(json{{"error", bytes(description)}});
}

std::optional<WorkerLine> ExportWorkerProtocol::decodeLine(std::string_view line) {
  try {
    const json value = JsonReader::parse(line);
    // Requiring a single member is what lets at most one field of WorkerLine be set: an object
    // with both "progress" and "error" is refused, whichever branch would have matched first.
    require(value.is_object() && value.size() == 1);
    WorkerLine decoded;
    if (value.contains("progress")) {
      // operator[] on a const object must not be given a missing key, so it is used only after
      // contains() has found the name.
      const json& progress = value["progress"];
      decoded.progress = RunProgress::Report{stageOf(member(progress, "stage")),
                                             integerOf(member(progress, "page")),
                                             integerOf(member(progress, "pageCount"))};
    } else if (value.contains("placed")) {
      const json& placed = value["placed"];
      const json& location = member(placed, "location");
      // A value that is not a string compares unequal to both names and is refused too. After this
      // check, anything other than "output" can only be "record".
      require(location == "output" || location == "record");
      decoded.placed =
          WorkerPlaced{location == "output" ? WorkerLocation::output : WorkerLocation::record,
                       unsignedOf(member(placed, "device")), unsignedOf(member(placed, "inode"))};
    } else if (value.contains("result")) {
      const json& result = value["result"];
      WorkerResult out;
      out.record = pathOf(member(result, "record"));
      const json& output = member(result, "output");
      if (!output.is_null()) {
        out.output = pathOf(output);
      }
      out.usedStrict = booleanOf(member(result, "usedStrict"));
      decoded.result = std::move(out);
    } else {
      // Reached with any remaining name. Unless it is "error", member() throws, so an unknown kind
      // of line gives an absent result.
      decoded.error = bytesOf(member(value, "error"));
    }
    return decoded;
  } catch (const Malformed&) {
    return std::nullopt;
  } catch (const JsonReadError&) {
    return std::nullopt;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace velkano
