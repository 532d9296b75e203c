/*
 * Runs the record-check command of the velkano-dev tool as a separate process and judges it by
 * exit status and printed text. A readable record prints its outcome and exits with 0; a record
 * that cannot be read, or an output file that does not fit it, exits with 1. Records come from the
 * fixtures folder, either as they are or changed and written to a temporary folder. The tests are
 * skipped when the tool was not built.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

// Runs the dev tool that sits beside the test binaries (<build>/tools/velkano-dev).
testing::CommandResult recordCheck(const std::filesystem::path& file) {
  // Standard error is merged into the output so that messages are found whichever stream they use.
  // The command passes through a shell, hence the quoting of both paths.
  return testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) +
                             " record-check " + testing::shellQuoted(file.string()) + " 2>&1");
}

TEST(RecordCheckCommand, PrintsOutcomeOrDecodingError) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  std::filesystem::path fixtures = std::filesystem::path(VELKANO_TEST_FIXTURES) / "model";
  testing::CommandResult ok = recordCheck(fixtures / "withheld.record.json");
  // The status says whether the record could be read, not whether its outcome was good:
  // "uncertain" still exits with 0.
  EXPECT_EQ(ok.exitStatus, 0);
  EXPECT_EQ(ok.output, "uncertain\n");

  testing::TempDir dir;
  std::string text = testing::readFile(fixtures / "refused.record.json");
  // 19 is the length of the text being replaced, quotes included. The search depends on the
  // fixture's exact spacing; if the text were not found, replace would throw std::out_of_range.
  text.replace(text.find("\"outcome\": \"refuse\""), 19, "\"outcome\": \"denied\"");
  testing::CommandResult bad = recordCheck(dir.write("bad.record.json", text));
  EXPECT_EQ(bad.exitStatus, 1);
  // The message has to name the offending field; its exact wording is left open.
  EXPECT_NE(bad.output.find("outcome"), std::string::npos) << bad.output;

  testing::CommandResult missing = recordCheck(dir.path() / "missing.json");
  EXPECT_EQ(missing.exitStatus, 1);
}

// With --output the command compares a released file with the record's size and digest.
TEST(RecordCheckCommand, ComparesTheOutputWithTheRecord) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  testing::TempDir dir;
  const std::string bytes = testing::textDocument({"released"});
  const std::filesystem::path output = dir.write("out.pdf", bytes);
  // sha256sum prints the digest first and the file name after it, so the first 64 characters are
  // the digest in hex. Using a separate program keeps the expected value independent of the
  // project's own hashing.
  const std::string digest =
      testing::runCommand("sha256sum " + testing::shellQuoted(output.string()))
          .output.substr(0, 64);
  std::string text = testing::readFile(std::filesystem::path(VELKANO_TEST_FIXTURES) / "model" /
                                       "combined.record.json");
  nlohmann::json record = nlohmann::json::parse(text);
  // The fixture describes another output, so its digest and size are replaced by those of the file
  // just written; the other fields stay as they are.
  record["output"]["sha256"] = digest;
  record["output"]["size_bytes"] = bytes.size();
  const std::filesystem::path recordFile = dir.write("out.record.json", record.dump());
  // The record stays the same for each call and only the file changes, so a different result comes
  // from the file.
  const auto check = [&](const std::filesystem::path& file) {
    return testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) +
                               " record-check " + testing::shellQuoted(recordFile.string()) +
                               " --output " + testing::shellQuoted(file.string()) + " 2>&1");
  };
  // With a matching file the command prints just the record's outcome, as it does without
  // --output.
  const testing::CommandResult same = check(output);
  EXPECT_EQ(same.exitStatus, 0) << same.output;
  EXPECT_EQ(same.output, "pass\n");

  // One byte more: both the size and the digest differ, and both are named.
  const std::filesystem::path changed = dir.write("changed.pdf", bytes + "\n");
  const testing::CommandResult differs = check(changed);
  EXPECT_EQ(differs.exitStatus, 1);
  EXPECT_NE(differs.output.find("size"), std::string::npos) << differs.output;
  EXPECT_NE(differs.output.find("sha256"), std::string::npos) << differs.output;

  // A file that cannot be found is a failure too, not a skipped comparison.
  const testing::CommandResult missing = check(dir.path() / "missing.pdf");
  EXPECT_EQ(missing.exitStatus, 1);

  // A refused record names no output to compare with.
  const std::filesystem::path refused =
      std::filesystem::path(VELKANO_TEST_FIXTURES) / "model" / "refused.record.json";
  // The output file passed here does exist, so the failure comes from the record.
  const testing::CommandResult none =
      testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) +
                          " record-check " + testing::shellQuoted(refused.string()) + " --output " +
                          testing::shellQuoted(output.string()) + " 2>&1");
  EXPECT_EQ(none.exitStatus, 1);
  EXPECT_NE(none.output.find("no released output"), std::string::npos) << none.output;
}

}  // namespace
}  // namespace velkano
