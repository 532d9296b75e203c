#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "state/state_harness.h"
#include "support/external_tools.h"

namespace velkano {
namespace {

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

struct DriverRun {
  int exitStatus = -1;
  std::vector<nlohmann::json> steps;
  std::string errors;
};

DriverRun runScript(const testing::TempDir& dir, const std::string& script) {
  std::filesystem::path file = dir.write("script.txt", script);
  std::filesystem::path errors = dir.path() / "stderr.txt";
  testing::CommandResult result =
      testing::runCommand(testing::shellQuoted(testing::velkanoDevPath().string()) + " state " +
                          testing::shellQuoted(file.string()) + " --config " +
                          testing::shellQuoted((dir.path() / "config").string()) + " 2>" +
                          testing::shellQuoted(errors.string()));
  DriverRun run;
  run.exitStatus = result.exitStatus;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    run.steps.push_back(nlohmann::json::parse(line));
  }
  run.errors = testing::readFile(errors);
  return run;
}

TEST(StateCommand, OpenAddTermRestartKeepsSettingsPrivate) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  testing::StateHarness h;
  std::filesystem::path pdf = h.document("doc.pdf", {{"the zanzibar file"}, {"zanzibar"}});
  DriverRun run = runScript(h.dir, "# a comment\nopen " + pdf.string() +
                                       "\nadd-term zanzibar\nselect zanzibar 1 off\nrestart\n");
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  ASSERT_EQ(run.steps.size(), 4u);
  EXPECT_EQ(run.steps[0]["command"], "open " + pdf.string());
  EXPECT_EQ(run.steps[0]["status"],
            "Ready: 2 page(s). Re-scanned on the new file: no search terms.");
  EXPECT_EQ(run.steps[0]["dialogs"][0]["panel"], "openPDF");
  EXPECT_EQ(run.steps[1]["status"], "Added \"zanzibar\" to search terms.");
  EXPECT_EQ(run.steps[1]["termHits"].size(), 2u);
  EXPECT_EQ(run.steps[2]["termHits"][1]["selected"], false);
  const nlohmann::json& restarted = run.steps[3];
  EXPECT_EQ(restarted["status"], "Restored the last file from its saved file reference.");
  EXPECT_EQ(restarted["inputURL"], pdf.string());
  EXPECT_EQ(restarted["searchTerms"], run.steps[1]["searchTerms"]);
  EXPECT_EQ(restarted["termHits"][1]["selected"], true);  // selection is not saved
  EXPECT_TRUE(restarted["dialogs"].empty());

  std::filesystem::path folder = h.dir.path() / "config" / "velkano";
  EXPECT_EQ(modeOf(folder / "settings.json"), 0600u);
  EXPECT_EQ(modeOf(folder), 0700u);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(run.errors.find("zanzibar"), std::string::npos) << run.errors;
}

TEST(StateCommand, BadLineExitsTwoNamingItsLine) {
  if (!std::filesystem::exists(testing::velkanoDevPath())) {
    GTEST_SKIP() << "velkano-dev is not built";
  }
  testing::TempDir dir;
  for (const std::string& script :
       {std::string("add-term a\n\nfrobnicate\n"), std::string("rescan\nall maybe\n"),
        std::string("add-term a\nselect a x on\n"), std::string("blank-term\ntoggle 0\n")}) {
    DriverRun run = runScript(dir, script);
    EXPECT_EQ(run.exitStatus, 2) << script;
    EXPECT_TRUE(run.steps.empty()) << script;  // nothing ran
    EXPECT_NE(run.errors.find("line "), std::string::npos) << run.errors;
  }
  DriverRun run = runScript(dir, "add-term a\nfrobnicate\n");
  EXPECT_NE(run.errors.find("line 2"), std::string::npos) << run.errors;
  // A position past the end of the list is found when the line runs.
  run = runScript(dir, "blank-term\nremove-term 5\n");
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.steps.size(), 1u);
  EXPECT_NE(run.errors.find("line 2"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace velkano
