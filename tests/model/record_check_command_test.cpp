#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

// Runs the dev tool that sits beside the test binaries (<build>/tools/velkano-dev).
testing::CommandResult recordCheck(const std::filesystem::path& file) {
  return testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) +
                             " record-check " + testing::shellQuoted(file.string()) + " 2>&1");
}

TEST(RecordCheckCommand, PrintsOutcomeOrDecodingError) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  std::filesystem::path fixtures = std::filesystem::path(VELKANO_TEST_FIXTURES) / "model";
  testing::CommandResult ok = recordCheck(fixtures / "withheld.record.json");
  EXPECT_EQ(ok.exitStatus, 0);
  EXPECT_EQ(ok.output, "uncertain\n");

  testing::TempDir dir;
  std::string text = testing::readFile(fixtures / "refused.record.json");
  text.replace(text.find("\"outcome\": \"refuse\""), 19, "\"outcome\": \"denied\"");
  testing::CommandResult bad = recordCheck(dir.write("bad.record.json", text));
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_NE(bad.output.find("outcome"), std::string::npos) << bad.output;

  testing::CommandResult missing = recordCheck(dir.path() / "missing.json");
  EXPECT_EQ(missing.exitStatus, 1);
}

}  // namespace
}  // namespace velkano
