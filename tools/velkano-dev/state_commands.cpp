// velkano-dev state: drives the application state on the real platform services from a
// script, one command a line, and prints the published state after each as one JSON line.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "dev_command.h"
#include "dev_text.h"
#include "model/verification_record_coding.h"
#include "platform/background_runner.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/file_browser.h"
#include "platform/key_value_store.h"
#include "platform/logger.h"
#include "platform/run_loop.h"
#include "platform/uuid_source.h"
#include "state/app_state.h"
#include "state/export_scope_alert_assistant.h"
#include "state/file_dialogs.h"
#include "state/state_script.h"

namespace velkano::dev {

namespace {

// The real file manager, with each file asked for noted for the step's line.
class NotingFileBrowser : public FileBrowser {
 public:
  // Called away from the main queue: the list is guarded.
  bool show(const std::filesystem::path& file) override {
    {
      // The inner block releases the lock before the desktop call, so a slow file manager does not
      // hold up the thread that reads the list.
      std::lock_guard<std::mutex> guard(mutex);
      shown.push_back(file);
    }
    return desktop_.show(file);
  }
  std::mutex mutex;
  std::vector<std::filesystem::path> shown;

 private:
  DesktopFileBrowser desktop_;
};

// The system clipboard, with the last text noted for the JSON.
class NotingClipboard : public Clipboard {
 public:
  // Called away from the main queue: the text is guarded.
  bool setText(const std::string& text) override {
    {
      std::lock_guard<std::mutex> guard(mutex);
      // Noted before the system call and whatever that call answers, so the JSON shows the text
      // even when the real clipboard refuses it.
      last = text;
    }
    return system_.setText(text);
  }
  std::mutex mutex;
  std::optional<std::string> last;

 private:
  SystemClipboard system_;
};

// Reports the script's own line number and answers the exit code 2, which the caller returns as it
// is.
int badLine(const StateScriptLine& line, const std::string& why) {
  std::fprintf(stderr, "velkano-dev: line %zu: %s\n", line.number, why.c_str());
  return 2;
}

// Reads the whole script before any service is made, so a script that cannot be read changes
// nothing. Each line then goes through the same round: clear the notes, apply the command, run the
// loop, print one JSON line. The first command that is refused ends the run, with the lines of the
// earlier steps already printed.
int runState(const std::vector<std::string>& args) {
  std::string usage = "usage: state SCRIPT [--config DIR]";
  if (args.empty()) {
    return fail("missing SCRIPT\n" + usage);
  }
  std::optional<std::filesystem::path> configHome;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--config" && i + 1 < args.size()) {
      // A repeated --config replaces the earlier folder.
      configHome = args[++i];
    } else {
      return fail("unexpected argument: " + args[i] + "\n" + usage);
    }
  }
  std::ifstream input(args[0], std::ios::binary);
  if (!input) {
    return fail("cannot read the script " + args[0]);
  }
  std::string error;
  std::optional<std::vector<StateScriptLine>> lines = StateScript::read(input, error);
  if (!lines) {
    std::fprintf(stderr, "velkano-dev: %s\n", error.c_str());
    return 2;
  }

  // Locals are destroyed in reverse order, so the state, declared last, goes before the services
  // it was built on, and the clock and runner go before the loop they were given. Keep this order
  // when adding a service.
  RunLoop loop;
  SystemClock clock(loop);
  ThreadRunner runner(loop);
  SettingsFile settings(configHome ? SettingsFile::folderIn(*configHome)
                                   : SettingsFile::defaultFolder());
  StderrLogger logger;
  RandomUuidSource uuids;
  NotingFileBrowser browser;
  ScriptedFileDialogs dialogs;
  NotingClipboard clipboard;
  ScriptedScopeConfirmer confirmer;
  AppServices services{loop,  runner,  clock,   settings,  logger,
                       uuids, browser, dialogs, clipboard, confirmer};

  // The driver runs exports in its own process, as velkano-dev export does (the application
  // runs each in an export worker).
  auto makeState = [&services] {
    auto made = std::make_unique<AppState>(services);
    made->runners = PlanRunners::inProcess();
    return made;
  };
  auto state = makeState();
  // Lets the work of starting up finish first, so that it does not show up as an effect of the
  // first command.
  loop.runUntilIdle();
  std::size_t step = 0;
  for (const StateScriptLine& line : *lines) {
    // Dialogs, alerts and reveals belong to a single step and are emptied here, as are the
    // scripted dialog answers. The clipboard text is left alone, so it is repeated in each later
    // line until another text replaces it.
    dialogs.shown.clear();
    dialogs.answers.clear();
    {
      std::lock_guard<std::mutex> guard(browser.mutex);
      browser.shown.clear();
    }
    confirmer.shown.clear();
    if (line.verb == "restart") {
      // Destroys the old state before the new one is built; the assignment alone would have both
      // alive for a moment on the same settings and services.
      state.reset();
      state = makeState();
    } else if (std::string why = StateScript::apply(*state, line, {dialogs, confirmer, uuids});
               !why.empty()) {
      return badLine(line, why);
    }
    // Either way the loop runs before the JSON is built, so the line shows the state after that
    // work and not merely after the command.
    if (line.background) {
      loop.runPosted();
    } else {
      loop.runUntilIdle();
    }

    nlohmann::json j = nlohmann::json::object();
    // Counts the commands carried out, from 1, while "line" is the number the script reader gave;
    // the two need not agree.
    j["step"] = ++step;
    j["line"] = line.number;
    j["command"] = line.text;
    // Merges the state's keys into the object and overwrites equal ones, so a state key must not
    // be called step, line or command. The keys set further down win over the state's in turn.
    j.update(StateScript::stateJson(*state));
    j["dialogs"] = nlohmann::json::array();
    for (const ScriptedFileDialogs::Shown& shown : dialogs.shown) {
      j["dialogs"].push_back(
          {{"panel", shown.panel}, {"answer", StateScript::optionalPath(shown.answer)}});
    }
    j["reveals"] = nlohmann::json::array();
    {
      std::lock_guard<std::mutex> guard(browser.mutex);
      for (const std::filesystem::path& file : browser.shown) {
        j["reveals"].push_back(file.string());
      }
    }
    j["alerts"] = nlohmann::json::array();
    for (const ScriptedScopeConfirmer::Shown& shown : confirmer.shown) {
      j["alerts"].push_back(StateScript::alertJson(shown));
    }
    {
      std::lock_guard<std::mutex> guard(clipboard.mutex);
      // Null until some text has been copied during this run.
      j["clipboard"] = clipboard.last ? nlohmann::json(*clipboard.last) : nlohmann::json(nullptr);
    }
    // Indent -1 keeps the object on one line. The replace handler puts a substitute character for
    // bytes that are not UTF-8, as file names can hold, where the default would throw.
    out(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  }
  return 0;
}

const DevCommand stateCommand{"state", "SCRIPT [--config DIR]",
                              std::string("runs the application state from a script (") +
                                  StateScript::commands +
                                  "); settings under DIR/velkano when given",
                              runState};

}  // namespace

}  // namespace velkano::dev
