#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/executable_path.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

struct ToolRun {
  int status = -1;
  std::string out;
};

// Runs the dev tool that sits beside the test binaries (<build>/tools/velkano-dev).
ToolRun recordCheck(const std::filesystem::path& file) {
  std::filesystem::path tool = executableDirectory() / ".." / "tools" / "velkano-dev";
  std::string command = "'" + tool.string() + "' record-check '" + file.string() + "' 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    run.out.append(buffer, n);
  }
  int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

TEST(RecordCheckCommand, PrintsOutcomeOrDecodingError) {
  if (!std::filesystem::exists(executableDirectory() / ".." / "tools" / "velkano-dev")) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  std::filesystem::path fixtures = std::filesystem::path(VELKANO_TEST_FIXTURES) / "model";
  ToolRun ok = recordCheck(fixtures / "withheld.record.json");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, "uncertain\n");

  testing::TempDir dir;
  std::string text = testing::readFile(fixtures / "refused.record.json");
  text.replace(text.find("\"outcome\": \"refuse\""), 19, "\"outcome\": \"denied\"");
  ToolRun bad = recordCheck(dir.write("bad.record.json", text));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("outcome"), std::string::npos) << bad.out;

  ToolRun missing = recordCheck(dir.path() / "missing.json");
  EXPECT_EQ(missing.status, 1);
}

}  // namespace
}  // namespace velkano
