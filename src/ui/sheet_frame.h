#pragma once

#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/dismiss_on_escape_modifier.h"

namespace velkano {

// The frame both sheets of the main view share: a fixed 720 × 520 dialog holding a vertical
// scroll area (its content a column, spacing 10, padding 14), a line, and the footer with
// "Close" (padding 12). "Close" and Escape (through DismissOnEscapeModifier) reject the
// dialog; its owner clears the sheet's flag when it finishes. No button of a sheet is ever
// the default one, so a stray Return presses nothing.
class SheetFrame : public QDialog {
 public:
  static constexpr int width = 720;
  static constexpr int height = 520;

  SheetFrame(const QString& name, const QString& title, QWidget* parent = nullptr);

  QPushButton* closeButton() const { return close_; }
  QScrollArea* scrollArea() const { return scroll_; }
  const DismissOnEscapeModifier& escapeModifier() const { return *escape_; }

 protected:
  // Appends to the scroll area's column (the content stays at the top).
  void addContent(QWidget* widget);
  // Takes the default role from every push button of the sheet (run after building buttons).
  void noDefaultButtons();

 private:
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QPushButton* close_ = nullptr;
  DismissOnEscapeModifier* escape_ = nullptr;
};

}  // namespace velkano
