#pragma once

// The state scripts of the diagnostics: one command a line, carried out on an application
// state (velkano-dev state on the real services, velkano-shot panel on a window's state).

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/region_selection.h"
#include "platform/uuid_source.h"
#include "state/app_state.h"
#include "state/export_scope_alert_assistant.h"
#include "state/file_dialogs.h"

namespace velkano {

// One script line, checked before anything runs.
struct StateScriptLine {
  std::size_t number = 0;  // 1-based line of the script
  std::string text;        // the whole line
  std::string verb;
  std::string rest;                          // the text after the verb and one space
  std::int64_t position = 0;                 // rename-term, remove-term, toggle, include
  std::int64_t page = 0;                     // select, focus, jump: 0-based
  bool on = false;                           // all, select, include
  std::optional<std::string> file;           // open, export and receipt ("-" cancels: absent)
  std::optional<RegionSelection> selection;  // region, polygon
  bool keep = false;                         // export: tick the keep box
  bool cancelAlert = false;                  // export: cancel the confirmation
  bool background = false;                   // a trailing " &": do not wait for the run
};

struct StateScript {
  // The commands, for a usage text.
  static constexpr const char* commands =
      "open FILE, add-term TEXT, rename-term N TEXT, blank-term, remove-term N, toggle N, "
      "all on|off, select TERM PAGE on|off, focus TERM PAGE, jump PAGE, reveal output|record, "
      "rescan, restart, "
      "region PAGE x,y,w,h, polygon PAGE x1,y1,..., include N on|off, style S, tone T, fill F, "
      "export OUT|- [keep] "
      "[cancel], preview, exit-preview, accept-candidate [K], box-tool PAGE, copy-summary, "
      "receipt OUT|-, # comment; a line ending in ' &' does not wait for its run";

  // Absent with `error` set for a line that is not a command; comments and blank lines give
  // a line with an empty verb.
  static std::optional<StateScriptLine> parseLine(std::size_t number,
                                                  std::string text,
                                                  std::string& error);
  // The command lines of a whole script; absent with `error` ("line N: why") at the first
  // line that is not a command.
  static std::optional<std::vector<StateScriptLine>> read(std::istream& input, std::string& error);

  // The doubles a step answers through: the open and save panels and the export confirmation
  // take the line's answers; drawn regions get their ids from `uuids`.
  struct Answers {
    ScriptedFileDialogs& dialogs;
    ScriptedScopeConfirmer& confirmer;
    UuidSource& uuids;
  };
  // Carries out one line on the state; "restart" is the caller's (it owns the state). Answers
  // "" or why the line cannot run. The caller then runs the main queue.
  static std::string apply(AppState& state, const StateScriptLine& line, Answers answers);

  // The published state as JSON.
  static nlohmann::json stateJson(const AppState& state);
  static nlohmann::json alertJson(const ScriptedScopeConfirmer::Shown& shown);
  static nlohmann::json optionalPath(const std::optional<std::filesystem::path>& path);
};

}  // namespace velkano
