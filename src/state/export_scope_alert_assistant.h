#pragma once

#include <string>
#include <vector>

#include "analysis/cleanup_inspector.h"

namespace velkano {

// The confirmation shown before an export strips annotations, form fields and document
// metadata as cleanup: its texts and the way the title, style and buttons follow the keep
// checkbox. The windows draw it; this model has no widgets.
class ExportScopeAlertAssistant {
 public:
  enum class Style { warning, critical };
  // Which button a key press ends the alert with.
  enum class Button { none, first, second };

  // What the alert shows at the moment.
  struct Appearance {
    std::string messageText;
    Style style = Style::warning;
    std::string firstButtonTitle;
    std::string secondButtonTitle = "Cancel";
    Button returnKey = Button::first;
    Button escapeKey = Button::second;

    friend bool operator==(const Appearance&, const Appearance&) = default;
  };

  static constexpr const char* checkboxTitle =
      "Keep annotations, form fields, and document metadata";
  // Leak lines shown before the remainder is summed up.
  static constexpr std::size_t shownLeaks = 8;

  explicit ExportScopeAlertAssistant(ExportCleanupScope scope);

  const ExportCleanupScope& scope() const { return scope_; }
  bool keepAnnotationsAndForms() const { return keepAnnotationsAndForms_; }
  // The checkbox's action: keep follows the box, then the alert is updated.
  void toggle(bool on);
  // Brings the appearance in step with the checkbox.
  void update();
  const Appearance& appearance() const { return appearance_; }

  // The paragraphs under the title, joined with two line feeds.
  std::string informativeText() const;
  // The red lines under the checkbox; empty without leaks (the label is hidden then).
  std::vector<std::string> warningLines() const;
  // The paragraph that lists what the export removes.
  std::string removalParagraph() const;

 private:
  ExportCleanupScope scope_;
  bool keepAnnotationsAndForms_ = false;
  Appearance appearance_;
};

// Shows the confirmation modally and says whether its first button ended it. The assistant
// receives the checkbox's changes meanwhile.
class ScopeConfirmer {
 public:
  virtual ~ScopeConfirmer() = default;
  virtual bool confirm(ExportScopeAlertAssistant& assistant) = 0;
};

// Answers from a script and notes what each alert showed.
class ScriptedScopeConfirmer : public ScopeConfirmer {
 public:
  struct Answer {
    bool keep = false;    // tick the box before answering
    bool confirm = true;  // first button; false: Cancel
  };
  struct Shown {
    ExportScopeAlertAssistant::Appearance appearance;  // after the scripted ticks
    std::string informativeText;
    std::vector<std::string> warningLines;
    bool confirmed = false;
  };

  bool confirm(ExportScopeAlertAssistant& assistant) override;

  Answer answer;  // used for every alert until changed
  std::vector<Shown> shown;
};

}  // namespace velkano
