/*
 * Checks the text script that drives the application state: reading a script either refuses it
 * with the number of the bad line or gives the parsed fields, and focus and include change what
 * the state holds. The second test runs its commands one by one against a single AppState, so each
 * builds on what the earlier ones left.
 */
#include "state/state_script.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/state_harness.h"

namespace velkano::testing {
namespace {

TEST(StateScript, MalformedLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    std::string line;
    std::string error;
  };
  const std::vector<Case> cases{
      {"focus Alpha", "expected 'focus TERM PAGE'"},
      {"focus Alpha -1", "expected 'focus TERM PAGE'"},
      {"include 0 on", "expected 'include N on|off' with N from 1"},
      {"include 1 maybe", "expected 'include N on|off' with N from 1"},
      {"bogus", "unknown command 'bogus'"},
  };
  for (const Case& c : cases) {
    // The comment and the blank line are no commands but still count, so the line under test is
    // the third.
    std::istringstream script("# first\n\n" + c.line + "\n");
    std::string error;
    EXPECT_FALSE(StateScript::read(script, error)) << c.line;
    EXPECT_EQ(error, "line 3: " + c.error);
  }
  // The last word is the page and all between it and the command is the term, spaces included.
  std::istringstream script("focus two words 3\ninclude 2 off\n");
  std::string error;
  std::optional<std::vector<StateScriptLine>> lines = StateScript::read(script, error);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ((*lines)[0].rest, "two words");
  EXPECT_EQ((*lines)[0].page, 3);
  EXPECT_EQ((*lines)[1].position, 2);
  EXPECT_FALSE((*lines)[1].on);
}

TEST(StateScript, FocusAndIncludeAct) {
  StateHarness h;
  std::unique_ptr<AppState> state = h.make();
  const std::filesystem::path pdf = h.document("a.pdf", {{"Alpha"}, {"Beta", "Alpha Alpha"}});
  auto run = [&](const std::string& text) {
    std::string error;
    std::optional<StateScriptLine> line = StateScript::parseLine(1, text, error);
    EXPECT_TRUE(line) << error;
    std::string why = StateScript::apply(*state, *line, {h.dialogs, h.confirmer, h.uuids});
    // Whatever is waiting in the queue runs before the next command or expectation looks at the
    // state.
    h.queue.drain();
    return why;
  };
  EXPECT_EQ(run("open " + pdf.string()), "");
  EXPECT_EQ(run("add-term Alpha"), "");
  EXPECT_EQ(run("focus Alpha 1"), "");
  const TermHit* first = nullptr;
  // Both pages hold Alpha and the second holds it twice: focus must land on the first hit listed
  // for page index 1.
  for (const TermHit& hit : state->termHits()) {
    if (!first && hit.pageIndex == 1) {
      first = &hit;
    }
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(state->focusedHitID(), first->id);
  EXPECT_EQ(state->previewPage(), 1);
  EXPECT_EQ(run("focus Beta 0"), "no hit of 'Beta' on page 0");

  EXPECT_EQ(run("region 0 0.1,0.1,0.2,0.2"), "");
  EXPECT_EQ(run("include 1 off"), "");
  EXPECT_FALSE(state->selectionStore.selections()[0].included);
  // One undo step for the region and one for switching it off.
  EXPECT_EQ(state->selectionStore.undoDepth(), 2);
  EXPECT_EQ(run("include 2 on"), "no region at position 2");
  EXPECT_EQ(StateScript::stateJson(*state)["selectionStore"]["selections"], 1);
}

}  // namespace
}  // namespace velkano::testing
