/*
 * Turns a cleanup scope and the state of the keep checkbox into what the export confirmation says
 * and how its buttons react. Each toggle rebuilds the title, style and key bindings, while the
 * paragraphs and leak lines are worked out from the scope on request and do not depend on the
 * checkbox. The scripted confirmer drives the same model without a window, so it must toggle
 * before it takes its snapshot.
 */
#include "state/export_scope_alert_assistant.h"

#include "platform/number_text.h"

namespace velkano {

namespace {

std::string count(std::int64_t n) {
  return NumberText::integer(n);
}

std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
  return NumberText::counted(n, one, many);
}

}  // namespace

ExportScopeAlertAssistant::ExportScopeAlertAssistant(ExportCleanupScope scope)
    : scope_(std::move(scope)) {
  // A default Appearance has no title or first button text, so the first update fills them in for
  // an unticked box.
  update();
}

void ExportScopeAlertAssistant::toggle(bool on) {
  keepAnnotationsAndForms_ = on;
  update();
}

void ExportScopeAlertAssistant::update() {
  Appearance next;
  // Leaks alone do not make the alert critical; the box must be ticked too. Return then moves to
  // Cancel and Escape does nothing, so neither key confirms an export that keeps target text.
  if (keepAnnotationsAndForms_ && scope_.hasLeaks()) {
    next.messageText = "Keeping these containers would export target text";
    next.style = Style::critical;
    next.firstButtonTitle = "Keep and export anyway";
    next.returnKey = Button::second;
    next.escapeKey = Button::none;
  } else {
    next.messageText = "Confirm cleanup before export";
    next.style = Style::warning;
    next.firstButtonTitle = keepAnnotationsAndForms_ ? "Keep and export" : "Continue export";
    next.returnKey = Button::first;
    next.escapeKey = Button::second;
  }
  // Replaced as a whole, so fields not set above, such as the "Cancel" title, return to their
  // defaults.
  appearance_ = next;
}

std::string ExportScopeAlertAssistant::removalParagraph() const {
  std::vector<std::string> items;
  if (scope_.annotations > 0) {
    std::string item = counted(scope_.annotations, "page annotation", "page annotations");
    if (scope_.widgetAnnotations > 0) {
      item += " (" + counted(scope_.widgetAnnotations, "form widget", "form widgets") + ")";
    }
    items.push_back(item);
  }
  if (scope_.formFields > 0) {
    items.push_back(counted(scope_.formFields, "form field", "form fields"));
  }
  if (scope_.hasInfo) {
    items.push_back("document metadata (/Info)");
  }
  std::string list;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      // The last item is joined with "and", earlier ones with commas: three items read "a, b and
      // c", two read "a and b".
      list += i + 1 == items.size() ? " and " : ", ";
    }
    list += items[i];
  }
  std::string untouched;
  if (scope_.uninvolvedAnnotations > 0 || scope_.uninvolvedWidgets > 0) {
    untouched =
        "On untouched pages: " + counted(scope_.uninvolvedAnnotations, "annotation", "annotations");
    if (scope_.uninvolvedWidgets > 0) {
      untouched +=
          " (" + count(scope_.uninvolvedWidgets) +
          (scope_.uninvolvedWidgets == 1 ? " of them a form widget)" : " of them form widgets)");
    }
    untouched += ".";
  } else {
    untouched = "None are on untouched pages.";
  }
  return "This export removes " + list + " as cleanup, not redaction. " + untouched;
}

std::string ExportScopeAlertAssistant::informativeText() const {
  std::string text = removalParagraph();
  text +=
      "\n\nTurn on the option below to keep those containers for this export. The default "
      "keeps the existing cleanup behavior.";
  if (scope_.hasLeaks()) {
    text +=
        "\n\nWarning: some of these containers contain text selected for redaction. Keeping "
        "them would export that text.";
  }
  return text;
}

std::vector<std::string> ExportScopeAlertAssistant::warningLines() const {
  std::vector<std::string> lines;
  if (!scope_.hasLeaks()) {
    return lines;
  }
  lines.push_back("If kept, these containers would export text you selected for redaction:");
  for (std::size_t i = 0; i < scope_.leaks.size() && i < shownLeaks; ++i) {
    const CleanupLeak& leak = scope_.leaks[i];
    lines.push_back("• “" + leak.term + "” in " + leak.location + ": “" + leak.value + "”");
  }
  // This test also keeps the unsigned subtraction from wrapping. With 10 leaks, eight are listed
  // and the last line counts 2 more.
  if (scope_.leaks.size() > shownLeaks) {
    lines.push_back("• …and " + count(static_cast<std::int64_t>(scope_.leaks.size() - shownLeaks)) +
                    " more");
  }
  return lines;
}

bool ScriptedScopeConfirmer::confirm(ExportScopeAlertAssistant& assistant) {
  // Without keep, the checkbox stays as the caller left it; it is not cleared.
  if (answer.keep) {
    assistant.toggle(true);
  }
  shown.push_back(Shown{assistant.appearance(), assistant.informativeText(),
                        assistant.warningLines(), answer.confirm});
  return answer.confirm;
}

}  // namespace velkano
