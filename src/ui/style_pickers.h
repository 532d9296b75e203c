#pragma once

#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include "ui/workspace_view_state.h"

namespace velkano {

// The redaction style pickers of the side panel's style box: text style, bar tone (for black
// bars) and image fill; on a scanned page only the image fill. refresh() re-reads the state
// and the view state.
class StylePickers : public QWidget {
 public:
  StylePickers(WorkspaceContext context, QWidget* parent = nullptr);

  void refresh();

  QLabel* heading() const { return heading_; }
  QLabel* scannedNote() const { return note_; }
  QWidget* textRow() const { return textRow_; }
  QWidget* toneRow() const { return toneRow_; }
  QWidget* fillRow() const { return fillRow_; }
  QComboBox* textPicker() const { return text_; }
  QComboBox* tonePicker() const { return tone_; }
  QComboBox* fillPicker() const { return fill_; }

 private:
  WorkspaceContext context_;
  QLabel* heading_;
  QLabel* note_;
  QWidget* textRow_;
  QWidget* toneRow_;
  QWidget* fillRow_;
  QComboBox* text_;
  QComboBox* tone_;
  QComboBox* fill_;
};

}  // namespace velkano
