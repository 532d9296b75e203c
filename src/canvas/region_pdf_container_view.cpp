/*
 * Builds the canvas widget and keeps its floating bar in step with the page view. Zoom, page,
 * scroll, resize and selection events lead to updateSelectionBar, which reports what the selection
 * allows and then places or hides the bar. A suppression flag, set by Escape, by a bar action or
 * by a click that leaves no selection, keeps the bar hidden until the selection changes or a
 * document is loaded. Mouse input is only observed through an event filter, and clicks are handled
 * one event loop turn later.
 */
#include "canvas/region_pdf_container_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "canvas/page_mapping.h"
#include "canvas/region_pdf_controller.h"
#include "model/region_geometry_guard.h"

namespace velkano {

namespace {

// Zero-sized and non-finite rects both fail, so neither can stretch the anchor or place the bar.
bool positive(const Rect& r) {
  return RegionGeometryGuard::isFiniteRect(r) && r.width > 0 && r.height > 0;
}

// For " ab " the first kept index is 1 and the last is 2, so substr(1, 2) gives "ab". Text of
// whitespace alone gives an empty string.
std::string trimmedOfWhitespace(const std::string& text) {
  const char* space = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

RegionPDFContainerView::RegionPDFContainerView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  pdfView = new PageView(this);
  layout->addWidget(pdfView);
  // The overlay is a child of the viewport and so shares its coordinates, while the bar is a child
  // of the container. Rects therefore need the viewport's offset added before they can place the
  // bar.
  overlay = new RegionOverlayView(pdfView->viewport());
  overlay->pdfView = pdfView;
  overlay->setGeometry(pdfView->viewport()->rect());
  selectionBar = new SelectionFloatingBar(this);
  selectionBar->raise();
  pdfView->setDisplayMode(PageView::DisplayMode::continuous);
  pdfView->setAutoScales(true);

  QPointer<RegionPDFContainerView> self(this);
  selectionBar->onSearch = [self] {
    if (self) {
      self->searchFromBar();
    }
  };
  selectionBar->onRedact = [self] {
    if (self) {
      self->redactFromBar();
    }
  };
  // Both are watched because the overlay takes the mouse in box mode and lets it through in text
  // mode. The filter reads pdfView and overlay, so it is installed after they are set.
  pdfView->viewport()->installEventFilter(this);
  overlay->installEventFilter(this);

  connect(pdfView, &PageView::scaleChanged, this, [this] {
    overlay->update();
    updateSelectionBar();
  });
  connect(pdfView, &PageView::currentPageChanged, this, [this] {
    overlay->update();
    updateSelectionBar();
    if (pdfView->document() && pdfView->currentPage() >= 0 && onPageChanged) {
      onPageChanged(pdfView->currentPage());
    }
  });
  connect(pdfView, &PageView::selectionChanged, this, [this] {
    // A changed selection lifts the suppression, so a bar dismissed for the old selection can
    // appear for the new one.
    suppressSelectionBar_ = false;
    updateSelectionBar();
  });
  connect(pdfView, &PageView::scrolled, this, [this] {
    overlay->update();
    updateSelectionBar();
  });
  // Character boxes arrive with the bitmaps: a selection's bounds may only now be known.
  connect(pdfView, &PageView::bitmapArrived, this, [this] { overlay->update(); });

  // Escape hides a visible bar, in this canvas's window only.
  escapeMonitor_ = std::make_unique<EscapeMonitor>(
      this, [this] { return selectionBar->isVisible() && escapeEnabled; },
      [this] {
        // Hiding alone would not last: the next scroll or zoom runs updateSelectionBar, which
        // would show the bar again for the same selection.
        suppressSelectionBar_ = true;
        selectionBar->hide();
      });
}

RegionPDFContainerView::~RegionPDFContainerView() {
  // The monitor's callbacks use this object and its bar, so it is destroyed while both still
  // exist.
  escapeMonitor_.reset();
}

void RegionPDFContainerView::setOnCommit(
    std::function<void(std::vector<RegionSelection>)> callback) {
  overlay->onCommit = std::move(callback);
}

void RegionPDFContainerView::setOnSelectionAvailability(std::function<void(bool, bool)> callback) {
  onSelectionAvailability_ = std::move(callback);
  // Forced, because an unchanged state would otherwise be dropped and the new callback would never
  // learn it.
  reportSelectionAvailability(true, std::nullopt, std::nullopt);
}

void RegionPDFContainerView::loadDocument(const std::filesystem::path& url) {
  // An unreadable file shows nothing: the previous document's pages must not lie under the
  // new file's hits and regions.
  std::shared_ptr<const ShownDocument> document = ShownDocument::open(url);
  pdfView->setDocument(std::move(document));
  pdfView->setCurrentSelection(std::nullopt);
  loadedURL_ = url;
  overlay->update();
  suppressSelectionBar_ = false;
  updateSelectionBar();
  if (!pdfView->document()) {
    // Forced, so listeners hear that nothing is available even if that was already the last
    // reported state.
    reportSelectionAvailability(true, false, false);
  }
}

// Unlike a search, redaction accepts a selection of several lines or pages; it needs only one
// character that is not whitespace.
bool RegionPDFContainerView::selectionRedactable() const {
  const std::optional<TextSelection>& selection = pdfView->currentSelection();
  return selection && !trimmedOfWhitespace(selection->string()).empty();
}

void RegionPDFContainerView::updateSelectionBar() {
  const std::optional<TextSelection>& selection = pdfView->currentSelection();
  const bool redact = selectionRedactable();
  const std::optional<std::string> searchText = searchableSelectionText(selection);
  // Reported before the visibility checks, so listeners stay correct while the bar is suppressed
  // or its selection is out of view.
  reportSelectionAvailability(false, searchText.has_value(), redact);
  auto hideBar = [this] {
    currentSearchText_.reset();
    selectionBar->hide();
  };
  if (overlay->canvasTool() != CanvasTool::text || !overlay->showOverlays || !redact ||
      suppressSelectionBar_ || !pdfView->document()) {
    hideBar();
    return;
  }
  Rect anchor = Rect::null();
  const QPoint viewportOrigin = pdfView->viewport()->mapTo(this, QPoint(0, 0));
  // The selection is known to exist here, since redact is false without one. Lines without usable
  // bounds are skipped, and the rest are joined into one anchor in container coordinates.
  for (const TextSelection::Line& line : selection->lines) {
    if (!positive(line.bounds) || line.page >= pdfView->document()->pageCount()) {
      continue;
    }
    const PageGeometry& g = pdfView->document()->pages[static_cast<std::size_t>(line.page)];
    Rect view = PageMapping::viewRectFromPage(g, pdfView->pageRect(line.page), line.bounds);
    if (!positive(view)) {
      continue;
    }
    view.x += viewportOrigin.x();
    view.y += viewportOrigin.y();
    anchor = anchor.unionWith(view);
  }
  if (anchor.isNull()) {
    hideBar();
    return;
  }
  currentSearchText_ = searchText;
  selectionBar->searchButton->setVisible(searchText.has_value());
  selectionBar->adjustSize();
  const QSize fitting = selectionBar->sizeHint();
  const double width = std::max(48, fitting.width());
  const double height = std::max(26, fitting.height());
  // The viewport only: a selection under a scroll bar counts as out of view.
  const QRect port(viewportOrigin, pdfView->viewport()->size());
  const Rect bounds{static_cast<double>(port.x()), static_cast<double>(port.y()),
                    static_cast<double>(port.width()), static_cast<double>(port.height())};
  const Rect visible = anchor.intersection(bounds);
  // Nothing of the selection is in the viewport. The next scroll signal runs this method again and
  // can bring the bar back.
  if (!positive(visible)) {
    selectionBar->hide();
    return;
  }
  double x = visible.midX() - width / 2;
  double y = visible.maxY() + 8;  // below the selection (y grows downward)
  // With a selection from y 80 to 100, a bar 26 high and a container 130 high, y starts at 108.
  // Since 134 exceeds 126, the bar moves above, to 80 - 8 - 26 = 46.
  if (y + height > this->height() - 4) {
    y = visible.minY() - 8 - height;  // above it
  }
  // The inner max keeps the upper limit from falling below 4, so in a container too small for the
  // bar its left and top edges stay at the margin.
  x = std::min(std::max(x, 4.0), std::max(4.0, this->width() - width - 4));
  y = std::min(std::max(y, 4.0), std::max(4.0, this->height() - height - 4));
  selectionBar->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                            static_cast<int>(width), static_cast<int>(height));
  selectionBar->show();
  selectionBar->raise();
}

// An empty search or redact value is worked out from the current selection. Unless forced, a pair
// equal to the last reported one is dropped, which keeps scrolling from flooding the listener.
void RegionPDFContainerView::reportSelectionAvailability(bool force,
                                                         std::optional<bool> search,
                                                         std::optional<bool> redact) {
  const bool s = search.value_or(searchableSelectionText(pdfView->currentSelection()).has_value());
  const bool r = redact.value_or(selectionRedactable());
  if (!force && s == reportedSearchAvailability_ && r == reportedRedactAvailability_) {
    return;
  }
  reportedSearchAvailability_ = s;
  reportedRedactAvailability_ = r;
  // Never inside the call that caused it; the callback set at delivery time is used.
  QTimer::singleShot(0, this, [this, s, r] {
    if (onSelectionAvailability_) {
      onSelectionAvailability_(s, r);
    }
  });
}

void RegionPDFContainerView::searchFromBar() {
  if (!currentSearchText_) {
    return;
  }
  // Copied, because the callback may lead back to updateSelectionBar, which can reset
  // currentSearchText_.
  const std::string text = *currentSearchText_;
  if (onSearchSelection) {
    onSearchSelection(text);
  }
  suppressSelectionBar_ = true;
  selectionBar->hide();
  currentSearchText_.reset();
  pdfView->setCurrentSelection(std::nullopt);
  reportSelectionAvailability(true, false, false);
}

void RegionPDFContainerView::redactFromBar() {
  // First, while the selection still exists: the working area turns it into regions.
  if (onRedactSelection) {
    onRedactSelection();
  }
  suppressSelectionBar_ = true;
  selectionBar->hide();
  currentSearchText_.reset();
  pdfView->setCurrentSelection(std::nullopt);
  reportSelectionAvailability(true, false, false);
}

// A hit is selected only when no text is selected, so finishing a text selection over a hit box
// doesn't also pick the hit.
void RegionPDFContainerView::handleClick(QPoint containerPoint) {
  if (selectionBar->isVisible() && selectionBar->geometry().contains(containerPoint)) {
    return;
  }
  const QPoint inOverlay = overlay->mapFrom(this, containerPoint);
  if (!pdfView->currentSelection()) {
    if (std::optional<TermHit> hit = overlay->termHit(
            {static_cast<double>(inOverlay.x()), static_cast<double>(inOverlay.y())})) {
      if (overlay->onSelectHit) {
        overlay->onSelectHit(*hit);
      }
    }
  }
  // Asked again, because onSelectHit may have changed the selection.
  if (!pdfView->currentSelection()) {
    suppressSelectionBar_ = true;
    selectionBar->hide();
  }
}

bool RegionPDFContainerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pdfView->viewport() && event->type() == QEvent::Resize) {
    overlay->setGeometry(pdfView->viewport()->rect());
    if (selectionBar->isVisible()) {
      updateSelectionBar();
    }
  }
  // The click recognizer: a press and release within the drag distance, handled after the
  // view has had the events; it never consumes them.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      pressAt_ = mouse->globalPosition().toPoint();
    }
  } else if (event->type() == QEvent::MouseButtonRelease && pressAt_) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint release = mouse->globalPosition().toPoint();
    // The distance is the sum of both axes: with a drag distance of 10, a move of 4 and 5 is a
    // click, one of 5 and 5 is not.
    const bool click = (release - *pressAt_).manhattanLength() < QApplication::startDragDistance();
    // Clearing the press means that a release passed on from the overlay to the viewport, and so
    // seen twice here, yields one click.
    pressAt_.reset();
    if (click) {
      const QPoint at = mapFromGlobal(release);
      QTimer::singleShot(0, this, [this, at] { handleClick(at); });
    }
  }
  return false;
}

void RegionPDFContainerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (selectionBar->isVisible()) {
    updateSelectionBar();
  }
}

}  // namespace velkano
