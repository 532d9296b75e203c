#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <QImage>
#include <QWidget>

#include "state/state_script.h"
#include "ui/search_terms_section.h"
#include "ui/search_terms_values.h"
#include "ui/term_row.h"
#include "ui/ui_harness.h"

namespace velkano::testing {

// The side panel screenshot of velkano-shot and of its check: a state script run on the
// harness's application state, every matched term expanded, and the widget named "sidePanel"
// grabbed.
struct PanelShot {
  // Runs each line of the script through the shared interpreter, then everything it started
  // (the main queue, held runs, the delayed rescan); "" or why the script stopped.
  static std::string runScript(UiHarness& h, const std::filesystem::path& script) {
    std::ifstream input(script, std::ios::binary);
    if (!input) {
      return "cannot read the script " + script.string();
    }
    std::string error;
    std::optional<std::vector<StateScriptLine>> lines = StateScript::read(input, error);
    if (!lines) {
      return error;
    }
    for (const StateScriptLine& line : *lines) {
      if (line.verb == "restart") {
        return "line " + std::to_string(line.number) + ": restart needs velkano-dev state";
      }
      h.dialogs.answers.clear();
      std::string why =
          StateScript::apply(h.state(), line, {h.dialogs, h.paper.confirmer, h.paper.uuids});
      if (!why.empty()) {
        return "line " + std::to_string(line.number) + ": " + why;
      }
      settleAll(h);
    }
    return "";
  }

  // The main queue, then each held run and each timer that falls due, until none is left.
  static void settleAll(UiHarness& h) {
    for (int round = 0; round < 1000; ++round) {
      UiHarness::settle();
      if (h.runner.releaseOne()) {
        continue;
      }
      if (h.clock.pendingTimers() > 0) {
        h.clock.advance(AppState::rescanDelayMilliseconds);
        continue;
      }
      break;
    }
  }

  static SearchTermsSection* section(QWidget& window) {
    return dynamic_cast<SearchTermsSection*>(window.findChild<QWidget*>("searchTermsSection"));
  }

  // Opens the details of every term with matches.
  static void expandMatchedTerms(UiHarness& h, QWidget& window) {
    SearchTermsSection* terms = section(window);
    if (!terms) {
      return;
    }
    for (const SearchTerm& term : h.state().searchTerms()) {
      TermRow* row = terms->termRow(term.id);
      if (row &&
          SearchTermsValues::groupOf(term, h.state().matchCount(term.text)) ==
              SearchTermsValues::Group::matched &&
          !row->details()->isVisible()) {
        row->countButton()->click();
        UiHarness::settle();
      }
    }
  }

  static QWidget* sidePanel(QWidget& window) {
    return window.objectName() == "sidePanel" ? &window : window.findChild<QWidget*>("sidePanel");
  }

  // Runs the script on the shown window, expands the matched terms and grabs the side panel.
  static std::string shoot(UiHarness& h,
                           QWidget& window,
                           const std::filesystem::path& script,
                           QImage& image) {
    window.show();
    settleAll(h);
    if (std::string error = runScript(h, script); !error.empty()) {
      return error;
    }
    expandMatchedTerms(h, window);
    settleAll(h);
    QWidget* panel = sidePanel(window);
    if (!panel || !panel->isVisible()) {
      return "the window shows no side panel (open a file first)";
    }
    image = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return "";
  }
};

}  // namespace velkano::testing
