/*
 * Turns script text into checked commands, carries them out on an AppState and renders the
 * resulting state as JSON. read passes each line to parseLine, which fills the fields its verb
 * needs or gives an error, so a bad line stops the script before anything runs. apply relies on
 * those checks: it dereferences parsed values and tests positions mostly against the upper end, so
 * its lines have to come from parseLine. Answers for panels and the confirmation are set before
 * the state call that may ask for them.
 */
#include "state/state_script.h"

#include <string_view>
#include <utility>

#include "model/verification_record_coding.h"
#include "platform/number_text.h"
#include "state/script_values.h"

namespace velkano {

namespace {

// Splits at the first space and drops just that one, so "open  a" gives "open" and " a". Without a
// space the second part is empty. Both parts are views into the caller's text, which has to
// outlive them.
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

}  // namespace

std::optional<StateScriptLine> StateScript::parseLine(std::size_t number,
                                                      std::string text,
                                                      std::string& error) {
  // std::getline leaves the carriage return of a CRLF line in place; kept, it would become part of
  // the last word, and "all on" would fail.
  if (!text.empty() && text.back() == '\r') {
    text.pop_back();
  }
  StateScriptLine line;
  line.number = number;
  line.text = text;
  if (text.empty() || text.front() == '#') {
    return line;
  }
  // Cut off before the verb is read, so it works for each command: "rescan &" becomes "rescan"
  // with background set. It also means an add-term text cannot end in " &". line.text keeps the
  // marker.
  if (text.size() > 2 && text.ends_with(" &")) {
    line.background = true;
    text.resize(text.size() - 2);
  }
  // verb and rest are views into text, so text must not change from here on; the line gets its own
  // copies.
  auto [verb, rest] = splitWord(text);
  line.verb = std::string(verb);
  line.rest = std::string(rest);
  if (verb == "open") {
    // A bare "open" is accepted: the file stays absent, which answers the open panel with a
    // cancel. The path is the whole rest and may hold spaces.
    if (!rest.empty()) {
      line.file = std::string(rest);
    }
  } else if (verb == "add-term") {
  } else if (verb == "region" || verb == "polygon") {
    // The script separates page and numbers by a space, the parsers expect a colon: "region 0
    // 0.1,0.2,0.3,0.4" is passed on as "0:0.1,0.2,0.3,0.4". Missing numbers leave "0:", which
    // fails there as an empty number.
    auto [page, points] = splitWord(rest);
    std::string joined = std::string(page) + ":" + std::string(points);
    line.selection = verb == "region" ? parseRegion(joined) : parsePolygon(joined);
    if (!line.selection) {
      error = verb == "region" ? "expected 'region PAGE x,y,w,h' (normalised, top-left origin)"
                               : "expected 'polygon PAGE x1,y1,x2,y2,x3,y3...'";
      return std::nullopt;
    }
  } else if (verb == "style" || verb == "tone" || verb == "fill") {
    // The value is looked up just to reject unknown names. apply converts line.rest again and
    // dereferences the result unchecked, so both places must use the same type for a verb.
    bool known = verb == "style"  ? fromRawValue<TextRedactionStyle>(rest).has_value()
                 : verb == "tone" ? fromRawValue<BarTone>(rest).has_value()
                                  : fromRawValue<ImageFillColor>(rest).has_value();
    if (!known) {
      error = "unknown " + line.verb + " '" + std::string(rest) + "'";
      return std::nullopt;
    }
  } else if (verb == "export" || verb == "receipt") {
    // Unlike for open, the path ends at the first space, because flags may follow it.
    auto [out, flags] = splitWord(rest);
    if (out.empty()) {
      error = "expected '" + line.verb + " OUT' (- cancels the save panel)";
      return std::nullopt;
    }
    if (out != "-") {
      line.file = std::string(out);
    }
    // Takes one word off per round, in either order: "keep cancel" sets both fields. A receipt
    // accepts no flag, so any word after its path is an error, and so is the empty word made by a
    // doubled space.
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
    // Without an argument the first block item is meant; K replaces this default.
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
    // Read with parseWhole, not parseIndex, so a negative page passes the check and reaches the
    // state unchanged. The jump command does the same.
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
    // restart is checked here like the others, although apply has no branch for it.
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
    // For rename-term the remainder is the new text and may be empty; the other two verbs take
    // nothing after the position.
    if (verb != "rename-term" && !text2.empty()) {
      error = "'" + line.verb + "' takes one position";
      return std::nullopt;
    }
    line.position = *position;
    // Replaces the earlier value, which still began with the position: "rename-term 2 new name"
    // leaves position 2 and rest "new name".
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
    // In "tax number 3 on" last is 12 and middle is 10, which gives the term "tax number", the
    // page "3" and the switch "on". With last at 0 there is nothing before it to search, and last
    // - 1 would wrap around to a search from the end.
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
  } else if (verb == "focus") {
    // TERM may hold spaces: the page is the last word.
    std::size_t last = rest.rfind(' ');
    // A space at index 0 would leave an empty term, so it counts as a missing one.
    std::optional<std::int64_t> page = last == std::string_view::npos || last == 0
                                           ? std::nullopt
                                           : parseIndex(rest.substr(last + 1));
    if (!page) {
      error = "expected 'focus TERM PAGE'";
      return std::nullopt;
    }
    line.rest = std::string(rest.substr(0, last));
    line.page = *page;
  } else if (verb == "include") {
    auto [n, word] = splitWord(rest);
    std::optional<std::int64_t> position = parseWhole<std::int64_t>(n);
    std::optional<bool> on = onOff(word);
    if (!position || *position < 1 || !on) {
      error = "expected 'include N on|off' with N from 1";
      return std::nullopt;
    }
    line.position = *position;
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
    // An added command needs a branch above to get past this point and one in apply to have an
    // effect.
    error = "unknown command '" + line.verb + "'";
    return std::nullopt;
  }
  return line;
}

std::optional<std::vector<StateScriptLine>> StateScript::read(std::istream& input,
                                                              std::string& error) {
  std::vector<StateScriptLine> lines;
  std::string text;
  for (std::size_t number = 1; std::getline(input, text); ++number) {
    std::string why;
    // parseLine takes its text by value, so its trimming does not touch the buffer that getline
    // fills again.
    std::optional<StateScriptLine> line = parseLine(number, text, why);
    if (!line) {
      error = "line " + NumberText::integer(static_cast<std::int64_t>(number)) + ": " + why;
      return std::nullopt;
    }
    // An empty verb marks a comment or an empty line; these are left out of the result.
    if (!line->verb.empty()) {
      lines.push_back(std::move(*line));
    }
  }
  return lines;
}

namespace {

// Written as x, y, width, height in that order, or null when there is no rectangle.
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
      // Leaves the switch for the shared return below, which also covers a value outside the
      // enumeration.
      break;
  }
  return "none";
}

// The id of the term at a 1-based list position; absent past the end.
std::optional<UUID> termAt(const AppState& state, std::int64_t position) {
  const std::vector<SearchTerm>& terms = state.searchTerms();
  // Compared as signed numbers before the cast, since zero or a negative position would turn into
  // a huge index. Position 1 is element 0. The id is returned by value and stays valid when the
  // list changes.
  if (position < 1 || position > static_cast<std::int64_t>(terms.size())) {
    return std::nullopt;
  }
  return terms[static_cast<std::size_t>(position - 1)].id;
}

}  // namespace

// Describes one confirmation as it was shown: its wording, the button each key triggers, the
// warnings and the answer given. Enumerations become words so that the output does not depend on
// their numeric values.
nlohmann::json StateScript::alertJson(const ScriptedScopeConfirmer::Shown& shown) {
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

nlohmann::json StateScript::optionalPath(const std::optional<std::filesystem::path>& path) {
  return path ? nlohmann::json(path->string()) : nlohmann::json(nullptr);
}

// Reads the state without changing it. Each top-level key is written on every call, with null for
// an absent value, so two snapshots can be compared key by key. A new published value needs its
// own line here to show up.
nlohmann::json StateScript::stateJson(const AppState& s) {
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
  // Set to an array before the loop: push_back alone would leave the value null when the list is
  // empty. The other lists below start the same way.
  j["notifications"] = nlohmann::json::array();
  for (const NotificationEvent& notice : s.notifications()) {
    j["notifications"].push_back(VerificationRecordCoding::toJson(notice));
  }
  j["status"] = s.status();
  j["searchTerms"] = nlohmann::json::array();
  // Includes blank rows, which encodeList leaves out of the saved form.
  for (const SearchTerm& term : s.searchTerms()) {
    j["searchTerms"].push_back(
        {{"id", term.id.uuidString()}, {"text", term.text}, {"enabled", term.enabled}});
  }
  j["termMatchCounts"] = s.termMatchCounts();
  j["resultsSheetPresented"] = s.resultsSheetPresented();
  j["termHits"] = nlohmann::json::array();
  // Whether a hit is selected is not stored in the hit; it is looked up by id in the state's set
  // of selected hits.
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
    // Candidate and hit box are optional and go through rectJson, so an item without one still has
    // the key, with null.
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
  // Gives the number of selections and the undo and redo depths, not the regions themselves.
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

// Dispatches on the verb and returns "" once the state call has been made. A reason comes back
// when the line names something the current state lacks, such as a term position past the end,
// which parseLine could not know.
std::string StateScript::apply(AppState& state, const StateScriptLine& line, Answers answers) {
  const std::string& verb = line.verb;
  if (verb == "open") {
    // Queued before the call so that the panel finds its answer; an absent file stands for a
    // cancelled panel.
    answers.dialogs.answers.push_back(line.file);
    state.openDocument();
  } else if (verb == "add-term") {
    state.addTerm(line.rest);
  } else if (verb == "rename-term" || verb == "remove-term" || verb == "toggle") {
    std::optional<UUID> id = termAt(state, line.position);
    if (!id) {
      return "no term at position " + NumberText::integer(line.position);
    }
    if (verb == "rename-term") {
      state.renameTerm(*id, line.rest);
    } else if (verb == "remove-term") {
      state.removeTerm(*id);
    } else {
      // termAt has already checked the position against this same list, so it can be indexed
      // directly. The command flips whatever the term's setting is now.
      bool enabled = state.searchTerms()[static_cast<std::size_t>(line.position - 1)].enabled;
      state.setTermEnabled(*id, !enabled);
    }
  } else if (verb == "blank-term") {
    state.addBlankTerm();
  } else if (verb == "all") {
    state.setAllTermsEnabled(line.on);
  } else if (verb == "select") {
    state.setHitsSelected(line.rest, line.page, line.on);
  } else if (verb == "focus") {
    const TermHit* first = nullptr;
    for (const TermHit& hit : state.termHits()) {
      // Picks the first match in list order. The term is compared byte for byte, so a canonically
      // equivalent spelling does not match here.
      if (!first && hit.term == line.rest && hit.pageIndex == line.page) {
        first = &hit;
      }
    }
    if (!first) {
      return "no hit of '" + line.rest + "' on page " + NumberText::integer(line.page);
    }
    // The hit and its page are set together, so the preview page matches the focused hit.
    state.focusedHitID = first->id;
    state.previewPage = line.page;
  } else if (verb == "include") {
    const std::vector<RegionSelection>& selections = state.selectionStore.selections();
    // parseLine has ruled out positions below 1, so just the upper end is tested; the same holds
    // for accept-candidate.
    if (line.position > static_cast<std::int64_t>(selections.size())) {
      return "no region at position " + NumberText::integer(line.position);
    }
    state.selectionStore.setIncluded(line.on,
                                     selections[static_cast<std::size_t>(line.position - 1)].id);
  } else if (verb == "jump") {
    state.requestJump(line.page);
  } else if (verb == "reveal") {
    if (line.rest == "output") {
      state.revealOutput();
    } else {
      state.revealRecord();
    }
  } else if (verb == "region" || verb == "polygon") {
    // Copied because the line is const. The id made while parsing is replaced by the next one from
    // the given source, so that source decides the ids of drawn regions.
    RegionSelection selection = *line.selection;
    selection.id = answers.uuids.next();
    state.selectionStore.add({selection});
  } else if (verb == "style") {
    // The name was checked by parseLine, so the optional holds a value; tone and fill rely on the
    // same check.
    state.textStyle = *fromRawValue<TextRedactionStyle>(line.rest);
  } else if (verb == "tone") {
    state.barTone = *fromRawValue<BarTone>(line.rest);
  } else if (verb == "fill") {
    state.imageFill = *fromRawValue<ImageFillColor>(line.rest);
  } else if (verb == "export") {
    answers.dialogs.answers.push_back(line.file);
    // The first value is the keep box, the second whether to confirm: "export out.pdf keep" gives
    // true and true, "export out.pdf cancel" gives false and false. Both are set on each export,
    // so nothing carries over from an earlier line.
    answers.confirmer.answer = {line.keep, !line.cancelAlert};
    state.exportRedacted();
  } else if (verb == "preview") {
    state.generatePreview();
  } else if (verb == "exit-preview") {
    state.exitPreview();
  } else if (verb == "accept-candidate") {
    const std::optional<ExportBlock>& block = state.exportBlock();
    if (!block || line.position > static_cast<std::int64_t>(block->items.size())) {
      return "no block item " + NumberText::integer(line.position);
    }
    const ExportBlockItem& item = block->items[static_cast<std::size_t>(line.position - 1)];
    if (!item.candidate) {
      return "block item " + NumberText::integer(line.position) + " has no candidate";
    }
    // A copy, because block and item refer into the state, and applyCandidate may replace the
    // export block while its arguments are still in use.
    ExportBlockItem chosen = item;
    state.applyCandidate(chosen.page, chosen.hitBox, *chosen.candidate);
  } else if (verb == "box-tool") {
    state.switchToBoxTool(line.page);
  } else if (verb == "copy-summary") {
    state.copyRecordSummary();
  } else if (verb == "receipt") {
    answers.dialogs.answers.push_back(line.file);
    state.exportReceipt();
  } else if (verb == "rescan") {
    state.rescan();
  }
  // Also the answer for restart, which matches no branch and leaves the state untouched.
  return "";
}

}  // namespace velkano
