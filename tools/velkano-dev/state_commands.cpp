// velkano-dev state: drives the application state on the real platform services from a
// script, one command a line, and prints the published state after each as one JSON line.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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

namespace velkano::dev {

namespace {

// One script line, checked before anything runs.
struct ScriptLine {
  std::size_t number = 0;  // 1-based line of the script
  std::string text;        // the whole line
  std::string verb;
  std::string rest;                          // the text after the verb and one space
  std::int64_t position = 0;                 // rename-term, remove-term, toggle: 1-based
  std::int64_t page = 0;                     // select, jump: 0-based
  bool on = false;                           // all, select
  std::optional<std::string> file;           // open, export and receipt ("-" cancels: absent)
  std::optional<RegionSelection> selection;  // region, polygon
  bool keep = false;                         // export: tick the keep box
  bool cancelAlert = false;                  // export: cancel the confirmation
  bool background = false;                   // a trailing " &": do not wait for the run
};

std::pair<std::string_view, std::string_view> splitWord(std::string_view text) {
  std::size_t space = text.find(' ');
  if (space == std::string_view::npos) {
    return {text, {}};
  }
  return {text.substr(0, space), text.substr(space + 1)};
}

std::optional<bool> onOff(std::string_view word) {
  if (word == "on") {
    return true;
  }
  if (word == "off") {
    return false;
  }
  return std::nullopt;
}

// Absent with `error` set for a line that is not a command; comments and blank lines give
// a line with an empty verb.
std::optional<ScriptLine> parseLine(std::size_t number, std::string text, std::string& error) {
  if (!text.empty() && text.back() == '\r') {
    text.pop_back();
  }
  ScriptLine line;
  line.number = number;
  line.text = text;
  if (text.empty() || text.front() == '#') {
    return line;
  }
  if (text.size() > 2 && text.ends_with(" &")) {
    line.background = true;
    text.resize(text.size() - 2);
  }
  auto [verb, rest] = splitWord(text);
  line.verb = std::string(verb);
  line.rest = std::string(rest);
  if (verb == "open") {
    if (!rest.empty()) {
      line.file = std::string(rest);
    }
  } else if (verb == "add-term") {
  } else if (verb == "region" || verb == "polygon") {
    auto [page, points] = splitWord(rest);
    std::string joined = std::string(page) + ":" + std::string(points);
    line.selection = verb == "region" ? parseRegion(joined) : parsePolygon(joined);
    if (!line.selection) {
      error = verb == "region" ? "expected 'region PAGE x,y,w,h' (normalised, top-left origin)"
                               : "expected 'polygon PAGE x1,y1,x2,y2,x3,y3...'";
      return std::nullopt;
    }
  } else if (verb == "style" || verb == "tone" || verb == "fill") {
    bool known = verb == "style"  ? fromRawValue<TextRedactionStyle>(rest).has_value()
                 : verb == "tone" ? fromRawValue<BarTone>(rest).has_value()
                                  : fromRawValue<ImageFillColor>(rest).has_value();
    if (!known) {
      error = "unknown " + line.verb + " '" + std::string(rest) + "'";
      return std::nullopt;
    }
  } else if (verb == "export" || verb == "receipt") {
    auto [out, flags] = splitWord(rest);
    if (out.empty()) {
      error = "expected '" + line.verb + " OUT' (- cancels the save panel)";
      return std::nullopt;
    }
    if (out != "-") {
      line.file = std::string(out);
    }
    while (!flags.empty()) {
      auto [flag, more] = splitWord(flags);
      if (verb == "export" && flag == "keep") {
        line.keep = true;
      } else if (verb == "export" && flag == "cancel") {
        line.cancelAlert = true;
      } else {
        error = "unexpected '" + std::string(flag) + "'";
        return std::nullopt;
      }
      flags = more;
    }
  } else if (verb == "accept-candidate") {
    line.position = 1;
    if (!rest.empty()) {
      std::optional<std::int64_t> position = parseWhole<std::int64_t>(rest);
      if (!position || *position < 1) {
        error = "expected 'accept-candidate [K]' with K from 1";
        return std::nullopt;
      }
      line.position = *position;
    }
  } else if (verb == "box-tool") {
    std::optional<std::int64_t> page = parseWhole<std::int64_t>(rest);
    if (!page) {
      error = "expected 'box-tool PAGE'";
      return std::nullopt;
    }
    line.page = *page;
  } else if (verb == "preview" || verb == "exit-preview" || verb == "copy-summary") {
    if (!rest.empty()) {
      error = "'" + line.verb + "' takes no argument";
      return std::nullopt;
    }
  } else if (verb == "blank-term" || verb == "rescan" || verb == "restart") {
    if (!rest.empty()) {
      error = "'" + line.verb + "' takes no argument";
      return std::nullopt;
    }
  } else if (verb == "rename-term" || verb == "remove-term" || verb == "toggle") {
    auto [n, text2] = splitWord(rest);
    std::optional<std::int64_t> position = parseWhole<std::int64_t>(n);
    if (!position || *position < 1) {
      error = "expected a list position from 1";
      return std::nullopt;
    }
    if (verb != "rename-term" && !text2.empty()) {
      error = "'" + line.verb + "' takes one position";
      return std::nullopt;
    }
    line.position = *position;
    line.rest = std::string(text2);
  } else if (verb == "all") {
    std::optional<bool> on = onOff(rest);
    if (!on) {
      error = "expected 'all on' or 'all off'";
      return std::nullopt;
    }
    line.on = *on;
  } else if (verb == "select") {
    // TERM may hold spaces: the page and the switch are the last two words.
    std::size_t last = rest.rfind(' ');
    std::size_t middle = last == std::string_view::npos || last == 0 ? std::string_view::npos
                                                                     : rest.rfind(' ', last - 1);
    if (middle == std::string_view::npos) {
      error = "expected 'select TERM PAGE on|off'";
      return std::nullopt;
    }
    std::optional<std::int64_t> page = parseIndex(rest.substr(middle + 1, last - middle - 1));
    std::optional<bool> on = onOff(rest.substr(last + 1));
    if (!page || !on) {
      error = "expected 'select TERM PAGE on|off'";
      return std::nullopt;
    }
    line.rest = std::string(rest.substr(0, middle));
    line.page = *page;
    line.on = *on;
  } else if (verb == "jump") {
    std::optional<std::int64_t> page = parseWhole<std::int64_t>(rest);
    if (!page) {
      error = "expected 'jump PAGE'";
      return std::nullopt;
    }
    line.page = *page;
  } else if (verb == "reveal") {
    if (rest != "output" && rest != "record") {
      error = "expected 'reveal output' or 'reveal record'";
      return std::nullopt;
    }
  } else {
    error = "unknown command '" + line.verb + "'";
    return std::nullopt;
  }
  return line;
}

// The real file manager, with each file asked for noted for the step's line.
class NotingFileBrowser : public FileBrowser {
 public:
  void show(const std::filesystem::path& file) override {
    shown.push_back(file);
    desktop_.show(file);
  }
  std::vector<std::filesystem::path> shown;

 private:
  DesktopFileBrowser desktop_;
};

// The system clipboard, with the last text noted for the JSON.
class NotingClipboard : public Clipboard {
 public:
  void setText(const std::string& text) override {
    last = text;
    system_.setText(text);
  }
  std::optional<std::string> last;

 private:
  SystemClipboard system_;
};

nlohmann::json rectJson(const std::optional<Rect>& rect) {
  if (!rect) {
    return nullptr;
  }
  return nlohmann::json::array({rect->x, rect->y, rect->width, rect->height});
}

std::string_view buttonName(ExportScopeAlertAssistant::Button button) {
  switch (button) {
    case ExportScopeAlertAssistant::Button::first:
      return "first";
    case ExportScopeAlertAssistant::Button::second:
      return "second";
    case ExportScopeAlertAssistant::Button::none:
      break;
  }
  return "none";
}

nlohmann::json alertJson(const ScriptedScopeConfirmer::Shown& shown) {
  const ExportScopeAlertAssistant::Appearance& a = shown.appearance;
  return {{"messageText", a.messageText},
          {"style", a.style == ExportScopeAlertAssistant::Style::critical ? "critical" : "warning"},
          {"firstButton", a.firstButtonTitle},
          {"secondButton", a.secondButtonTitle},
          {"returnKey", buttonName(a.returnKey)},
          {"escapeKey", buttonName(a.escapeKey)},
          {"checkbox", ExportScopeAlertAssistant::checkboxTitle},
          {"informativeText", shown.informativeText},
          {"warningLines", shown.warningLines},
          {"confirmed", shown.confirmed}};
}

nlohmann::json optionalPath(const std::optional<std::filesystem::path>& path) {
  return path ? nlohmann::json(path->string()) : nlohmann::json(nullptr);
}

nlohmann::json stateJson(const AppState& s) {
  nlohmann::json j = nlohmann::json::object();
  j["inputURL"] = optionalPath(s.inputURL());
  j["outputURL"] = optionalPath(s.outputURL());
  j["recordURL"] = optionalPath(s.recordURL());
  if (const std::optional<PreflightReport>& p = s.preflight()) {
    j["preflight"] = {{"pageCount", p->pageCount},
                      {"encrypted", p->encrypted},
                      {"signed", p->signed_},
                      {"pdfa", p->pdfa},
                      {"forbiddenPermissions", p->forbiddenPermissions},
                      {"support", VerificationRecordCoding::toJson(p->support)}};
  } else {
    j["preflight"] = nullptr;
  }
  if (const std::optional<DocumentAudit>& a = s.audit()) {
    j["audit"] = {{"formFields", a->formFields},   {"annotations", a->annotations},
                  {"attachments", a->attachments}, {"xfa", a->xfa},
                  {"layerCount", a->layerCount},   {"hiddenLayers", a->hiddenLayers},
                  {"ocrPages", a->ocrPages},       {"hasInfo", a->hasInfo},
                  {"hasXMP", a->hasXMP},           {"hasJavaScript", a->hasJavaScript},
                  {"thumbnails", a->thumbnails},   {"incrementalUpdates", a->incrementalUpdates}};
  } else {
    j["audit"] = nullptr;
  }
  j["notifications"] = nlohmann::json::array();
  for (const NotificationEvent& notice : s.notifications()) {
    j["notifications"].push_back(VerificationRecordCoding::toJson(notice));
  }
  j["status"] = s.status();
  j["searchTerms"] = nlohmann::json::array();
  for (const SearchTerm& term : s.searchTerms()) {
    j["searchTerms"].push_back(
        {{"id", term.id.uuidString()}, {"text", term.text}, {"enabled", term.enabled}});
  }
  j["termMatchCounts"] = s.termMatchCounts();
  j["resultsSheetPresented"] = s.resultsSheetPresented();
  j["termHits"] = nlohmann::json::array();
  for (const TermHit& hit : s.termHits()) {
    j["termHits"].push_back({{"term", hit.term},
                             {"page", hit.pageIndex},
                             {"context", hit.context},
                             {"selected", s.selectedHitIDs().contains(hit.id)}});
  }
  j["focusedHitID"] =
      s.focusedHitID() ? nlohmann::json(s.focusedHitID()->uuidString()) : nlohmann::json(nullptr);
  j["canSearchSelection"] = s.canSearchSelection();
  j["canRedactSelection"] = s.canRedactSelection();
  j["searchSelectionRequest"] = s.searchSelectionRequest();
  j["redactSelectionRequest"] = s.redactSelectionRequest();
  j["previewPage"] = s.previewPage();
  j["pageTextCounts"] = s.pageTextCounts();
  j["scannedPages"] = s.scannedPages();
  j["lastRecord"] =
      s.lastRecord() ? VerificationRecordCoding::toJson(*s.lastRecord()) : nlohmann::json(nullptr);
  if (const std::optional<ExportBlock>& block = s.exportBlock()) {
    nlohmann::json items = nlohmann::json::array();
    for (const ExportBlockItem& item : block->items) {
      items.push_back({{"page", item.page},
                       {"detail", item.detail},
                       {"reason", item.cause.reasonText()},
                       {"path", item.path},
                       {"candidate", rectJson(item.candidate)},
                       {"hitBox", rectJson(item.hitBox)},
                       {"boxSource", item.boxSource}});
    }
    j["exportBlock"] = {{"items", items}};
  } else {
    j["exportBlock"] = nullptr;
  }
  j["progressStep"] = s.progressStep();
  j["progressValue"] = s.progressValue();
  j["jumpRequest"] = s.jumpRequest() ? nlohmann::json(*s.jumpRequest()) : nlohmann::json(nullptr);
  j["isRunning"] = s.isRunning();
  j["canvasTool"] = rawValue(s.canvasTool());
  j["textStyle"] = rawValue(s.textStyle());
  j["imageFill"] = rawValue(s.imageFill());
  j["barTone"] = rawValue(s.barTone());
  j["selectionStore"] = {{"selections", s.selectionStore.selections().size()},
                         {"undoDepth", s.selectionStore.undoDepth()},
                         {"redoDepth", s.selectionStore.redoDepth()}};
  j["regionTool"] = rawValue(s.regionTool());
  j["snapToText"] = s.snapToText();
  j["regionPreviewURL"] = optionalPath(s.regionPreviewURL());
  j["canvasEscapeEnabled"] = s.canvasEscapeEnabled();
  j["regionPreviewMode"] = s.regionPreviewMode();
  j["pageCount"] = s.pageCount();
  j["lastTermLabels"] = s.lastTermLabels();
  return j;
}

// The id of the term at a 1-based list position; absent past the end.
std::optional<UUID> termAt(const AppState& state, std::int64_t position) {
  const std::vector<SearchTerm>& terms = state.searchTerms();
  if (position < 1 || position > static_cast<std::int64_t>(terms.size())) {
    return std::nullopt;
  }
  return terms[static_cast<std::size_t>(position - 1)].id;
}

int badLine(const ScriptLine& line, const std::string& why) {
  std::fprintf(stderr, "velkano-dev: line %zu: %s\n", line.number, why.c_str());
  return 2;
}

int runState(const std::vector<std::string>& args) {
  std::string usage = "usage: state SCRIPT [--config DIR]";
  if (args.empty()) {
    return fail("missing SCRIPT\n" + usage);
  }
  std::optional<std::filesystem::path> configHome;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--config" && i + 1 < args.size()) {
      configHome = args[++i];
    } else {
      return fail("unexpected argument: " + args[i] + "\n" + usage);
    }
  }
  std::ifstream input(args[0], std::ios::binary);
  if (!input) {
    return fail("cannot read the script " + args[0]);
  }
  std::vector<ScriptLine> lines;
  std::string text;
  for (std::size_t number = 1; std::getline(input, text); ++number) {
    std::string error;
    std::optional<ScriptLine> line = parseLine(number, text, error);
    if (!line) {
      std::fprintf(stderr, "velkano-dev: line %zu: %s\n", number, error.c_str());
      return 2;
    }
    if (!line->verb.empty()) {
      lines.push_back(std::move(*line));
    }
  }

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

  auto state = std::make_unique<AppState>(services);
  loop.runUntilIdle();
  std::size_t step = 0;
  for (const ScriptLine& line : lines) {
    dialogs.shown.clear();
    dialogs.answers.clear();
    browser.shown.clear();
    confirmer.shown.clear();
    const std::string& verb = line.verb;
    if (verb == "open") {
      dialogs.answers.push_back(line.file);
      state->openDocument();
    } else if (verb == "add-term") {
      state->addTerm(line.rest);
    } else if (verb == "rename-term" || verb == "remove-term" || verb == "toggle") {
      std::optional<UUID> id = termAt(*state, line.position);
      if (!id) {
        return badLine(line, "no term at position " + number(line.position));
      }
      if (verb == "rename-term") {
        state->renameTerm(*id, line.rest);
      } else if (verb == "remove-term") {
        state->removeTerm(*id);
      } else {
        bool enabled = state->searchTerms()[static_cast<std::size_t>(line.position - 1)].enabled;
        state->setTermEnabled(*id, !enabled);
      }
    } else if (verb == "blank-term") {
      state->addBlankTerm();
    } else if (verb == "all") {
      state->setAllTermsEnabled(line.on);
    } else if (verb == "select") {
      state->setHitsSelected(line.rest, line.page, line.on);
    } else if (verb == "jump") {
      state->requestJump(line.page);
    } else if (verb == "reveal") {
      if (line.rest == "output") {
        state->revealOutput();
      } else {
        state->revealRecord();
      }
    } else if (verb == "region" || verb == "polygon") {
      RegionSelection selection = *line.selection;
      selection.id = uuids.next();
      state->selectionStore.add({selection});
    } else if (verb == "style") {
      state->textStyle = *fromRawValue<TextRedactionStyle>(line.rest);
    } else if (verb == "tone") {
      state->barTone = *fromRawValue<BarTone>(line.rest);
    } else if (verb == "fill") {
      state->imageFill = *fromRawValue<ImageFillColor>(line.rest);
    } else if (verb == "export") {
      dialogs.answers.push_back(line.file);
      confirmer.answer = {line.keep, !line.cancelAlert};
      state->exportRedacted();
    } else if (verb == "preview") {
      state->generatePreview();
    } else if (verb == "exit-preview") {
      state->exitPreview();
    } else if (verb == "accept-candidate") {
      const std::optional<ExportBlock>& block = state->exportBlock();
      if (!block || line.position > static_cast<std::int64_t>(block->items.size())) {
        return badLine(line, "no block item " + number(line.position));
      }
      const ExportBlockItem& item = block->items[static_cast<std::size_t>(line.position - 1)];
      if (!item.candidate) {
        return badLine(line, "block item " + number(line.position) + " has no candidate");
      }
      ExportBlockItem chosen = item;
      state->applyCandidate(chosen.page, chosen.hitBox, *chosen.candidate);
    } else if (verb == "box-tool") {
      state->switchToBoxTool(line.page);
    } else if (verb == "copy-summary") {
      state->copyRecordSummary();
    } else if (verb == "receipt") {
      dialogs.answers.push_back(line.file);
      state->exportReceipt();
    } else if (verb == "rescan") {
      state->rescan();
    } else if (verb == "restart") {
      state.reset();
      state = std::make_unique<AppState>(services);
    }
    if (line.background) {
      loop.runPosted();
    } else {
      loop.runUntilIdle();
    }

    nlohmann::json j = nlohmann::json::object();
    j["step"] = ++step;
    j["line"] = line.number;
    j["command"] = line.text;
    j.update(stateJson(*state));
    j["dialogs"] = nlohmann::json::array();
    for (const ScriptedFileDialogs::Shown& shown : dialogs.shown) {
      j["dialogs"].push_back({{"panel", shown.panel}, {"answer", optionalPath(shown.answer)}});
    }
    j["reveals"] = nlohmann::json::array();
    for (const std::filesystem::path& file : browser.shown) {
      j["reveals"].push_back(file.string());
    }
    j["alerts"] = nlohmann::json::array();
    for (const ScriptedScopeConfirmer::Shown& shown : confirmer.shown) {
      j["alerts"].push_back(alertJson(shown));
    }
    j["clipboard"] = clipboard.last ? nlohmann::json(*clipboard.last) : nlohmann::json(nullptr);
    out(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  }
  return 0;
}

const DevCommand stateCommand{
    "state", "SCRIPT [--config DIR]",
    "runs the application state from a script (open FILE, add-term TEXT, rename-term N TEXT, "
    "blank-term, remove-term N, toggle N, all on|off, select TERM PAGE on|off, jump PAGE, "
    "reveal output|record, rescan, restart, region PAGE x,y,w,h, polygon PAGE x1,y1,..., style S, "
    "tone T, fill F, export OUT|- [keep] [cancel], preview, exit-preview, accept-candidate [K], "
    "box-tool PAGE, copy-summary, receipt OUT|-, # comment; a line ending in ' &' does not wait "
    "for its run); settings under DIR/velkano when given",
    runState};

}  // namespace

}  // namespace velkano::dev
