#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/panel_controls.h"
#include "ui/search_terms_values.h"
#include "ui/workspace_view_state.h"

namespace velkano {

class TermRow;

// The search terms of the side panel: the term field, the term rows and their page groups.
// refresh() re-reads the state and the view state. Rows are kept by term id and changed in
// place; while a term's text field is being edited its row keeps its group and place, and it
// regroups on Return or when the field loses focus.
class SearchTermsSection : public QWidget {
 public:
  SearchTermsSection(WorkspaceContext context, QWidget* parent = nullptr);

  void refresh();
  // The row of a term, for scrolling it into view; null when the term has no row.
  QWidget* rowFor(const UUID& termID) const;

  // "Add term": commits the typed term, or adds a blank one whose field takes the focus.
  void addTermRow();
  // "Rescan": commits the typed term, rescans and reports the counts.
  void rescanAndReport();

  QLineEdit* emptyField() const { return emptyField_; }
  QToolButton* addButton() const { return add_; }
  QToolButton* allButton() const { return all_; }
  QToolButton* noneButton() const { return none_; }
  QToolButton* rescanButton() const { return rescan_; }
  PanelButton* zeroMatchDisclosure() const { return disclosure_; }
  QLabel* statusLine() const { return statusLine_; }
  QWidget* scannedNote() const { return scannedNote_; }
  TermRow* termRow(const UUID& termID) const;

 private:
  void refreshList();
  void refreshControls();

  WorkspaceContext context_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  QLineEdit* emptyField_;
  PanelButton* disclosure_;
  QLabel* disclosureChevron_;
  QLabel* disclosureText_;
  QToolButton* add_;
  QToolButton* all_;
  QToolButton* none_;
  QToolButton* rescan_;
  QLabel* statusLine_;
  QWidget* scannedNote_;
  std::map<UUID, TermRow*> rows_;
  std::vector<QWidget*> shownRows_;  // the rows and the disclosure shown, in layout order
  // The groups as last shown, and the row held in place while its field is edited.
  SearchTermsValues::TermGroups shown_;
  std::optional<SearchTermsValues::HeldRow> held_;
  // The term whose row takes the keyboard focus at the next refresh ("Add term").
  std::optional<UUID> focusNext_;
};

}  // namespace velkano
