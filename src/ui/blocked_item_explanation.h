#pragma once

#include <functional>

#include <QPushButton>
#include <QWidget>

#include "state/export_block.h"

namespace velkano {

// The explanation of one failed pixel check: "Page <p>" with its "pixel check failed" capsule,
// "What failed", "Cause" and "Next step", the technical line, and the way out: with a
// candidate its line and the preview and use-this-area buttons, else one draw-region button.
// The item is copied; the callbacks get it back.
class BlockedItemExplanation : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(const ExportBlockItem&)> preview;
    std::function<void(const ExportBlockItem&)> useArea;
    std::function<void(const ExportBlockItem&)> drawRegion;
  };

  BlockedItemExplanation(const ExportBlockItem& item, Actions actions, QWidget* parent = nullptr);

  const ExportBlockItem& item() const { return item_; }
  // Null where the item offers no such button.
  QPushButton* previewButton() const { return preview_; }
  QPushButton* useAreaButton() const { return useArea_; }
  QPushButton* drawRegionButton() const { return drawRegion_; }

 private:
  // A labelled block: the label in capitals over the wrapping text.
  void addExplanationBlock(const QString& label, const std::string& text);

  ExportBlockItem item_;
  Actions actions_;
  QPushButton* preview_ = nullptr;
  QPushButton* useArea_ = nullptr;
  QPushButton* drawRegion_ = nullptr;
};

}  // namespace velkano
