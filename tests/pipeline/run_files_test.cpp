// The files of a run: nothing has a name until the release, the record is placed before the
// output, a location taken meanwhile ends the release with nothing of the run left, and the
// run removes only what it placed itself. Each test runs with files without a name and with
// the named fallback of file systems without O_TMPFILE.

#include "pipeline/run_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "model/sample_records.h"
#include "model/verification_record_coding.h"
#include "pdf/file_digest.h"
#include "pipeline/pipeline_error.h"
#include "platform/temp_file.h"
#include "record/record_writer.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::readFile;
using testing::TempDir;

std::set<std::string> names(const std::filesystem::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    found.insert(entry.path().filename().string());
  }
  return found;
}

class RunFilesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { TempFile::refuseUnnamedForTesting(GetParam()); }
  void TearDown() override { TempFile::refuseUnnamedForTesting(false); }

  // The visible names of the folder: the named fallback's staged files are hidden ones.
  std::set<std::string> visible() const {
    std::set<std::string> found;
    for (const std::string& name : names(dir.path())) {
      if (name.rfind(".velkano.", 0) != 0) {
        found.insert(name);
      }
    }
    return found;
  }

  // A released output's record as a builder makes it from the staged file.
  static VerificationRecord recordOf(const std::filesystem::path& staged) {
    VerificationRecord record = samples::combined();
    record.output = RecordWriter::fileRecord(staged, 1).record;
    return record;
  }

  TempDir dir;
  std::filesystem::path out = dir.path() / "out.pdf";
  std::filesystem::path recordFile = dir.path() / "out.record.json";
};

TEST_P(RunFilesTest, ReleasePlacesTheRecordThenTheOutput) {
  std::map<std::string, std::set<std::string>> seen;
  RunFiles files = RunFiles::claim(
      out, false, [&](std::string_view moment) { seen[std::string(moment)] = visible(); });
  // A copy shares the staged output.
  const RunFiles copy = files;
  const std::filesystem::path staged = copy.stageOutput();
  testing::writeFile(staged, "%PDF-1.7 the proven output");
  EXPECT_EQ(files.stagedOutput(), staged);
  EXPECT_TRUE(visible().empty());

  const VerificationRecord written = files.release(recordOf(staged));
  EXPECT_EQ(seen["record-staged"], std::set<std::string>{});
  EXPECT_EQ(seen["record-placed"], std::set<std::string>{"out.record.json"});
  EXPECT_EQ(names(dir.path()), (std::set<std::string>{"out.pdf", "out.record.json"}));
  EXPECT_EQ(readFile(out), "%PDF-1.7 the proven output");
  EXPECT_TRUE(files.stagedOutput().empty());
  // The record names the output where it was released and holds its digest.
  ASSERT_TRUE(written.output.has_value());
  EXPECT_EQ(written.output->name, "out.pdf");
  EXPECT_EQ(written.output->sha256, hexDigest(FileDigest::sha256OfBytes(readFile(out))));
  EXPECT_EQ(readFile(recordFile), VerificationRecordCoding::encode(written));
}

struct Taken {
  std::string moment;
  bool record;  // the record location is taken, else the output's
};

// Someone else's file at either location when the run releases: the release ends with the
// location, their file stays, and nothing of the run is left, also when the record was
// already placed.
TEST_P(RunFilesTest, ALocationTakenAtTheReleaseLeavesNothingOfTheRun) {
  for (const Taken& c : {Taken{"record-staged", false}, Taken{"record-staged", true},
                         Taken{"record-placed", false}}) {
    SCOPED_TRACE(c.moment + (c.record ? " record" : " output"));
    std::filesystem::remove(out);
    std::filesystem::remove(recordFile);
    const std::filesystem::path taken = c.record ? recordFile : out;
    RunFiles files = RunFiles::claim(out, false, [&](std::string_view moment) {
      if (moment == c.moment) {
        testing::writeFile(taken, "theirs");
      }
    });
    const std::filesystem::path staged = files.stageOutput();
    testing::writeFile(staged, "ours");
    try {
      files.release(recordOf(staged));
      ADD_FAILURE() << "no error";
    } catch (const PipelineError& error) {
      EXPECT_EQ(error.location(), taken);
    }
    EXPECT_EQ(readFile(taken), "theirs");
    files.discardOutput();
    EXPECT_EQ(names(dir.path()), std::set<std::string>{taken.filename().string()});
  }
}

// The record placed before the output could not be is removed again only while it is the
// run's own: a record someone put in its place meanwhile stays.
TEST_P(RunFilesTest, OnlyTheRunsOwnRecordIsRemoved) {
  RunFiles files = RunFiles::claim(out, false, [&](std::string_view moment) {
    if (moment == "record-placed") {
      const auto theirs = dir.write("theirs", "their record");
      std::filesystem::rename(theirs, recordFile);
      testing::writeFile(out, "their output");
    }
  });
  const std::filesystem::path staged = files.stageOutput();
  testing::writeFile(staged, "ours");
  EXPECT_THROW(files.release(recordOf(staged)), PipelineError);
  files.discardOutput();
  EXPECT_EQ(readFile(recordFile), "their record");
  EXPECT_EQ(readFile(out), "their output");
  EXPECT_EQ(names(dir.path()), (std::set<std::string>{"out.pdf", "out.record.json"}));
}

// A run that releases nothing writes its record alone and drops what it staged; a record
// location taken meanwhile is named.
TEST_P(RunFilesTest, ARecordAloneDropsTheStagedOutput) {
  RunFiles files = RunFiles::claim(out, false);
  testing::writeFile(files.stageOutput(), "unproven");
  files.writeRecord(samples::refused());
  EXPECT_TRUE(files.stagedOutput().empty());
  EXPECT_EQ(names(dir.path()), std::set<std::string>{"out.record.json"});
  try {
    files.writeRecord(samples::refused());
    ADD_FAILURE() << "no error";
  } catch (const PipelineError& error) {
    EXPECT_EQ(error.location(), recordFile);
  }
  // Without anything staged there is nothing to release.
  EXPECT_THROW(RunFiles::claim(dir.path() / "other.pdf", false).release(samples::combined()),
               std::system_error);
  EXPECT_EQ(names(dir.path()), std::set<std::string>{"out.record.json"});
}

// The Strict step stages a new output over the pass's: the two never share a path, and only
// the last one is released.
TEST_P(RunFilesTest, AnotherStagedOutputDropsTheFirst) {
  RunFiles files = RunFiles::claim(out, false);
  const std::filesystem::path first = files.stageOutput();
  testing::writeFile(first, "precision");
  const std::filesystem::path second = files.stageOutput();
  EXPECT_NE(first, second);
  testing::writeFile(second, "strict");
  files.release(recordOf(second));
  EXPECT_EQ(readFile(out), "strict");
  EXPECT_EQ(names(dir.path()), (std::set<std::string>{"out.pdf", "out.record.json"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RunFilesTest, ::testing::Values(false, true), [](const auto& info) {
  return std::string(info.param ? "NamedFallback" : "WithoutAName");
});

}  // namespace
}  // namespace velkano
