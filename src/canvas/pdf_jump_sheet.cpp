/*
 * Shows one page of a file in a window-modal sheet, with a box marked on it. The sheet keeps a
 * single page view, and a temporary JumpSheetPageView carries url, page and box into it, first
 * when the view is made and again on every setTarget. The document is opened anew only when none
 * is loaded or its url differs, so moving about in one file keeps it.
 */
#include "canvas/pdf_jump_sheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "canvas/page_mapping.h"
#include "canvas/shown_document.h"

namespace velkano {

PageView* JumpSheetPageView::makeView(QWidget* parent) const {
  auto* view = new PageView(parent);
  view->setDisplayMode(PageView::DisplayMode::singlePage);
  view->setAutoScales(true);
  update(*view);
  return view;
}

void JumpSheetPageView::update(PageView& view) const {
  if (!view.document() || view.document()->url() != url) {
    view.setDocument(ShownDocument::open(url));
  }
  const std::shared_ptr<const ShownDocument>& document = view.document();
  // Guards the index below; also drops the old box, so it cannot stay marked on a page it was not
  // meant for.
  if (!document || page < 0 || page >= document->pageCount()) {
    view.setHighlight(std::nullopt);
    return;
  }
  // The displayed top-left corner, at any rotation.
  view.goTo(page, PageMapping::pageFromNormalized(document->pages[static_cast<std::size_t>(page)],
                                                  {0, 0}));
  view.setHighlight(std::make_pair(page, highlight));
}

PDFJumpSheet::PDFJumpSheet(const JumpTarget& target, QWidget* parent)
    : QDialog(parent), target_(target) {
  setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(10);
  column->setContentsMargins(14, 14, 14, 14);
  auto* header = new QHBoxLayout();
  title_ = new QLabel(this);
  QFont headline = title_->font();
  headline.setBold(true);
  title_->setFont(headline);
  close_ = new QPushButton(QStringLiteral("Close"), this);
  // In a dialog, Qt would otherwise let Return press this button.
  close_->setAutoDefault(false);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  header->addWidget(title_);
  header->addStretch(1);
  header->addWidget(close_);
  column->addLayout(header);
  auto* note = new QLabel(
      QStringLiteral("The highlighted box is the candidate area. Nothing has been applied yet."),
      this);
  QFont caption = note->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  note->setFont(caption);
  note->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(note);
  pageView_ = JumpSheetPageView{target.url, target.page, target.highlight}.makeView(this);
  pageView_->setMinimumSize(760, 820);
  column->addWidget(pageView_, 1);
  // Must come last, since it uses title_ and pageView_.
  setTarget(target);
}

void PDFJumpSheet::setTarget(const JumpTarget& target) {
  target_ = target;
  // Pages count from 0 but the title from 1: page 4 reads "Go to page 5".
  title_->setText(QStringLiteral("Go to page %1").arg(target.page + 1));
  JumpSheetPageView{target.url, target.page, target.highlight}.update(*pageView_);
}

}  // namespace velkano
