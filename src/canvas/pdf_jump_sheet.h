#pragma once

#include <cstdint>
#include <filesystem>

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "canvas/page_view.h"
#include "platform/geometry.h"
#include "platform/uuid.h"

namespace velkano {

// A page to show with a candidate box marked (page space).
struct JumpTarget {
  UUID id;
  std::filesystem::path url;
  std::int64_t page = 0;
  Rect highlight;

  JumpTarget(std::filesystem::path file, std::int64_t pageIndex, Rect box)
      : id(UUID::random()), url(std::move(file)), page(pageIndex), highlight(box) {}
};

// The page sheet's page view: one page, fitted, with the newest box drawn by the view itself
// (the file and its annotations are never touched).
struct JumpSheetPageView {
  std::filesystem::path url;
  std::int64_t page = 0;
  Rect highlight;

  PageView* makeView(QWidget* parent) const;
  void update(PageView& view) const;
};

// "Go to page N": the candidate area on its page, in a window-modal dialog that Close or
// Escape dismisses.
class PDFJumpSheet : public QDialog {
  Q_OBJECT

 public:
  explicit PDFJumpSheet(const JumpTarget& target, QWidget* parent = nullptr);

  const JumpTarget& target() const { return target_; }
  PageView* pageView() const { return pageView_; }
  QLabel* titleLabel() const { return title_; }
  QPushButton* closeButton() const { return close_; }
  // Shows another target in the same sheet (the page view is updated, not rebuilt).
  void setTarget(const JumpTarget& target);

 private:
  JumpTarget target_;
  QLabel* title_ = nullptr;
  QPushButton* close_ = nullptr;
  PageView* pageView_ = nullptr;
};

}  // namespace velkano
