#pragma once

#include <optional>
#include <vector>

#include <QPushButton>
#include <QVBoxLayout>

#include "platform/uuid.h"
#include "state/app_state.h"
#include "ui/blocked_item_explanation.h"
#include "ui/rounded_panel.h"

namespace velkano {

class ContentView;

// The blocked-export panel that the "Notices & fallbacks" sheet shows first while an export
// block is present: the introduction, one explanation per failed check with its actions, or
// "Open region mode" for a block without items. refresh() re-reads the state: inside a parent
// the panel is visible exactly while a block is present; it is rebuilt when another block
// replaces it, and its buttons follow the input and the running state.
class BlockedPanel : public RoundedPanel {
  Q_OBJECT

 public:
  BlockedPanel(AppState& state, ContentView& view, QWidget* parent = nullptr);

  void refresh();

  const std::vector<BlockedItemExplanation*>& explanations() const { return explanations_; }
  // Null unless the block has no items.
  QPushButton* openRegionModeButton() const { return openRegionMode_; }

 private:
  void rebuild(const ExportBlock& block);
  // The candidate preview: the sheet closes, then the page sheet shows the candidate box.
  // The box tool on the page, the sheet closed.
  void drawRegion(std::int64_t page);
  void previewCandidate(const ExportBlockItem& item);
  void useCandidate(const ExportBlockItem& item);

  AppState& state_;
  ContentView& view_;
  QVBoxLayout* items_ = nullptr;
  std::optional<UUID> builtBlock_;
  std::vector<BlockedItemExplanation*> explanations_;
  QPushButton* openRegionMode_ = nullptr;
};

}  // namespace velkano
