#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include "state/search_term.h"
#include "ui/panel_controls.h"
#include "ui/search_terms_values.h"
#include "ui/workspace_view_state.h"

namespace velkano {

// One page group of an expanded term: its check box and its page button.
class TermPageGroupRow : public PanelRow {
 public:
  TermPageGroupRow(WorkspaceContext& context, QWidget* parent = nullptr);

  void refresh(const std::string& term, const TermPageGroup& group);
  QCheckBox* checkBox() const { return check_; }
  PanelButton* pageButton() const { return page_; }

 private:
  // What the row shows: the term's text, the group's page, first hit and size, and its
  // states.
  struct Shown {
    std::string term;
    std::int64_t page = 0;
    std::optional<UUID> firstHit;
    std::size_t hits = 0;
    bool checked = false;
    bool focused = false;
    bool preview = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  WorkspaceContext& context_;
  std::optional<Shown> shown_;
  QCheckBox* check_;
  PanelButton* page_;
  QLabel* pageLabel_;
  QLabel* hitsLabel_;
};

// One search term: the header with its switch, text field and count button, and while it is
// expanded its details (page groups or a sentence, and "Remove term").
class TermRow : public QWidget {
 public:
  TermRow(WorkspaceContext& context, const UUID& id, QWidget* parent = nullptr);

  void refresh(const SearchTerm& term);
  const UUID& id() const { return id_; }

  QCheckBox* enabledSwitch() const { return switch_; }
  QLineEdit* field() const { return field_; }
  PanelButton* countButton() const { return countButton_; }
  QLabel* countLabel() const { return countLabel_; }
  QLabel* chevron() const { return chevron_; }
  QWidget* details() const { return details_; }
  QLabel* detailsText() const { return detailsText_; }
  QToolButton* removeButton() const { return remove_; }
  // The page group rows shown, by page.
  const std::map<std::int64_t, TermPageGroupRow*>& pageGroupRows() const { return groups_; }

  // Called before a user edit renames the term, and when the field's editing ends (Return or
  // the field losing focus).
  std::function<void()> onEdit;
  std::function<void()> onEditingDone;

 private:
  void refreshDetails(const SearchTerm& term, std::int64_t count);

  WorkspaceContext& context_;
  UUID id_;
  std::string text_;
  QCheckBox* switch_;
  QLineEdit* field_;
  PanelButton* countButton_;
  QLabel* countLabel_;
  QLabel* chevron_;
  QWidget* details_;
  QLabel* detailsText_;
  QWidget* groupBox_;
  QToolButton* remove_;
  std::map<std::int64_t, TermPageGroupRow*> groups_;
  std::vector<QWidget*> shownGroups_;  // the group rows in layout order
};

}  // namespace velkano
