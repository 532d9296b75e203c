/*
 * Checks which clipboard tool SystemClipboard picks and how the text reaches it, with small
 * scripts in a temporary folder in place of the real tools. The constructor takes the wl-copy path
 * first and the xclip path second; wl-copy wins when both exist. The scripts record what they were
 * given, and the tests read those records back.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

// A stand-in tool that stores its arguments and its standard input beside itself.
std::filesystem::path fakeTool(const testing::TempDir& dir, const std::string& name) {
  // $0 is the path the script was started by, so a tool named xclip leaves xclip.args and xclip.in
  // in the test's folder.
  std::filesystem::path tool =
      dir.write(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat > \"$0.in\"\n");
  ::chmod(tool.c_str(), 0700);
  return tool;
}

TEST(SystemClipboard, NeitherToolInstalledDoesNothing) {
  testing::TempDir dir;
  SystemClipboard clipboard(dir.path() / "wl-copy", dir.path() / "xclip");
  EXPECT_TRUE(clipboard.command().empty());
  EXPECT_FALSE(clipboard.setText("text"));  // no crash, nothing written
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SystemClipboard, TextGoesOnStandardInputWithoutAShell) {
  testing::TempDir dir;
  std::filesystem::path xclip = fakeTool(dir, "xclip");
  SystemClipboard onlyX(dir.path() / "wl-copy", xclip);
  EXPECT_EQ(onlyX.command(), (std::vector<std::string>{xclip.string(), "-selection", "clipboard"}));
  // Shell syntax in the text reaches the tool as it is.
  const std::string text = "line one\n$(touch pwned) 'quoted' `x`\n";
  EXPECT_TRUE(onlyX.setText(text));
  EXPECT_EQ(testing::readFile(xclip.string() + ".in"), text);
  EXPECT_EQ(testing::readFile(xclip.string() + ".args"), "-selection\nclipboard\n");

  std::filesystem::path wl = fakeTool(dir, "wl-copy");
  SystemClipboard both(wl, xclip);
  EXPECT_EQ(both.command(), (std::vector<std::string>{wl.string()}));
  both.setText("wayland");
  EXPECT_EQ(testing::readFile(wl.string() + ".in"), "wayland");
}

TEST(SystemClipboard, AToolThatFailsAnswersFalse) {
  testing::TempDir dir;
  // The script reads its input to the end before it exits with 1, so the false comes from the exit
  // status and not from a broken pipe.
  std::filesystem::path xclip = dir.write("xclip", "#!/bin/sh\ncat > /dev/null\nexit 1\n");
  ::chmod(xclip.c_str(), 0700);
  SystemClipboard failing(dir.path() / "wl-copy", xclip);
  EXPECT_FALSE(failing.setText("text"));
}

}  // namespace
}  // namespace velkano
