/*
 * Supplies the parts of a record that do not depend on what was found in the document: the engine
 * names for each kind of run, the path of the record file and the creation time. The functions
 * keep no state and can be called in any order.
 */
#include "model/verification_record.h"

#include <charconv>
#include <chrono>

#include "pdf/engine_names.h"

namespace velkano {

ToolInfo ToolInfo::precisionPass() {
  return ToolInfo{EngineNames::precisionPass(), EngineNames::fileEngine(),
                  EngineNames::subsetEngine()};
}

ToolInfo ToolInfo::strictPass() {
  return ToolInfo{EngineNames::strictPass(), EngineNames::fileEngine(), std::nullopt};
}

ToolInfo ToolInfo::refused() {
  return ToolInfo{EngineNames::preflight(), EngineNames::fileEngine(), std::nullopt};
}

std::filesystem::path RecordLocation::forOutput(const std::filesystem::path& output) {
  std::filesystem::path name = output.filename();
  // Only the last extension goes, so archive.tar.gz leads to archive.tar.record.json.
  std::string base = name.has_extension() ? name.stem().string() : name.string();
  return output.parent_path() / (base + ".record.json");
}

namespace {

void appendPadded(std::string& out, long long value, int width) {
  // A 64-bit value needs at most 20 characters with its sign, so to_chars cannot run out of room.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (auto length = end - digits; length < width; ++length) {
    out += '0';
  }
  out.append(digits, end);
}

}  // namespace

std::string RecordTimestamp::format(std::int64_t secondsSinceEpoch) {
  using namespace std::chrono;
  sys_seconds moment{seconds{secondsSinceEpoch}};
  // floor rounds towards the past even before 1970, which keeps the time of day from going
  // negative: -1 gives 1969-12-31T23:59:59Z.
  sys_days day = floor<days>(moment);
  year_month_day date{day};
  hh_mm_ss time{moment - day};
  std::string out;
  appendPadded(out, static_cast<int>(date.year()), 4);
  out += '-';
  appendPadded(out, static_cast<unsigned>(date.month()), 2);
  out += '-';
  appendPadded(out, static_cast<unsigned>(date.day()), 2);
  out += 'T';
  appendPadded(out, time.hours().count(), 2);
  out += ':';
  appendPadded(out, time.minutes().count(), 2);
  out += ':';
  appendPadded(out, time.seconds().count(), 2);
  out += 'Z';
  return out;
}

std::string RecordTimestamp::now() {
  using namespace std::chrono;
  return format(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace velkano
