#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "model/verification_record_coding.h"
#include "state/state_runs.h"
#include "ui/ui_harness.h"

namespace velkano::testing {

// A record fixture of tests/fixtures/model decoded; none when it cannot be read.
inline std::optional<VerificationRecord> recordFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return VerificationRecordCoding::decode(bytes.str()).record;
}

// Opens `input`, marks a region on its first page and exports to `output` through `fake`
// (the state's runs replaced by it), the held run released: the window then shows what the
// state does with the record `fake` hands back. A record without an output releases none.
inline void exportThrough(UiHarness& h,
                          FakeRuns& fake,
                          const std::filesystem::path& input,
                          const std::filesystem::path& output) {
  h.state().runners = fake.runners();
  fake.writeOutput = fake.record.output.has_value();
  h.open(input);
  h.state().selectionStore.add(
      {RegionSelection::rectangle(0, Point{0.1, 0.1}, Point{0.4, 0.3}, std::nullopt, true, false)});
  h.dialogs.answers.push_back(output);
  h.state().exportRedacted();
  UiHarness::settle();
  while (h.runner.releaseOne()) {
    UiHarness::settle();
  }
}

}  // namespace velkano::testing
