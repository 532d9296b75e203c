/*
 * Shows a document's pages in a scrollable viewport and turns mouse input into text selections.
 * relayout() places the pages in content coordinates, and pageRect() shifts them by the scroll
 * position. requestRendering() sends the worker jobs for bitmaps that are near the viewport and
 * not cached; finished ones return to this object's thread, enter the cache and cause a repaint
 * and a new request. Mouse events find characters through charAt(), and selectRange() builds the
 * selection from them. Cache, layout and selection are touched only on this object's thread, so
 * they need no lock.
 */
#include "canvas/page_view.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "canvas/page_mapping.h"

namespace velkano {

namespace {

QRectF toQt(const Rect& r) {
  return QRectF(r.minX(), r.minY(), r.width, r.height);
}

// Empty text counts as a space, and so does the no-break space (C2 A0 in UTF-8); word selection
// stops at both.
bool isSpace(const std::string& text) {
  return text.empty() || text == " " || text == "\t" || text == "\n" || text == "\r" ||
         text == "\xC2\xA0";
}

// Zero inside the box and on its edge. For a box from (0, 0) to (10, 10), the point (13, 14) gives
// dx = 3, dy = 4 and a distance of 5.
double distanceTo(const Rect& box, Point p) {
  const double dx = std::max({box.minX() - p.x, 0.0, p.x - box.maxX()});
  const double dy = std::max({box.minY() - p.y, 0.0, p.y - box.maxY()});
  return std::hypot(dx, dy);
}

}  // namespace

PageView::PageView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  viewport()->setBackgroundRole(QPalette::Window);
  viewport()->setAutoFillBackground(true);
  viewport()->setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);  // the page view takes the keyboard focus when clicked
  // The callback runs on the worker thread, so it touches no view state: it takes the key and
  // generation from the job and posts the rest to this object's thread.
  worker_ = std::make_unique<PageRenderWorker>([this](const RenderJob& job, QImage image) {
    const RenderKey key = job.key;
    const std::uint64_t generation = job.generation;
    QMetaObject::invokeMethod(
        this,
        [this, key, generation, image = std::move(image)]() mutable {
          // A render key does not name its document, so a late bitmap of the previous document
          // could otherwise be stored as a page of the new one.
          if (generation != generation_) {
            return;
          }
          store(key, std::move(image));
          viewport()->update();
          emit bitmapArrived(key.page);
          // A request made while this bitmap was being rendered may have queued it again;
          // rebuilding the list now drops such a duplicate if it is still waiting.
          requestRendering();
        },
        Qt::QueuedConnection);
  });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateCurrentPage(); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateCurrentPage(); });
}

PageView::~PageView() {
  // The document goes to the worker before the worker is destroyed: its last pass releases retired
  // documents, so this view's reference is dropped on that thread.
  if (worker_) {
    worker_->retire(std::move(document_));
  }
  worker_.reset();  // joins the thread; its queued deliveries die with this object
}

void PageView::setDocument(std::shared_ptr<const ShownDocument> document) {
  if (document == document_) {
    return;
  }
  // Waiting jobs are dropped while document_ still holds its reference, so destroying them here
  // cannot be what closes the old document.
  worker_->replaceJobs({});
  worker_->retire(std::move(document_));
  document_ = std::move(document);
  ++generation_;
  // Each cache entry holds an iterator into uses_, and cacheBytes_ is the sum of the entries'
  // sizes, so the three are reset together.
  cache_.clear();
  uses_.clear();
  cacheBytes_ = 0;
  shownPage_ = 0;
  anchor_.reset();
  const bool hadSelection = selection_.has_value();
  selection_.reset();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  relayout();
  // Called directly, because a scroll bar whose value did not change sends no signal.
  updateCurrentPage();
  // Emitted last, so listeners see the new document laid out and the selection gone.
  if (hadSelection) {
    emit selectionChanged();
  }
}

void PageView::setDisplayMode(DisplayMode mode) {
  mode_ = mode;
  relayout();
}

void PageView::setScaleFactor(double scale) {
  if (!std::isfinite(scale)) {
    return;
  }
  // An explicit scale ends automatic fitting even when it equals the present one.
  autoScales_ = false;
  scale = std::clamp(scale, kMinScale, kMaxScale);
  if (scale == scale_) {
    return;
  }
  // Offsets grow with the scale, so what was at the top left stays roughly there: going from 1.0
  // to 1.5 moves an offset of 200 to 300. Both are read before relayout(), whose new ranges may
  // change the bars' values.
  const double ratio = scale / scale_;
  const double h = horizontalScrollBar()->value() * ratio;
  const double v = verticalScrollBar()->value() * ratio;
  scale_ = scale;
  relayout();
  // Set after relayout(), since a scroll bar clamps its value to the range it has at that moment.
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(h)));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(v)));
  emit scaleChanged();
}

void PageView::setAutoScales(bool on) {
  autoScales_ = on;
  if (on) {
    // relayout() computes the fitted scale itself, so comparing before and after is how a change
    // is noticed.
    const double before = scale_;
    relayout();
    if (before != scale_) {
      emit scaleChanged();
    }
  }
}

// Works in three steps: choose the scale if fitting is on, stack the pages downwards, then centre
// them and set the scroll ranges. Positions are logical pixels from the top left of the content,
// independent of scrolling.
void PageView::relayout() {
  layout_.clear();
  contentSize_ = {0, 0};
  if (!document_ || document_->pageCount() == 0) {
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setRange(0, 0);
    viewport()->update();
    return;
  }
  const auto count = static_cast<std::size_t>(document_->pageCount());
  shownPage_ = std::clamp<std::int64_t>(shownPage_, 0, document_->pageCount() - 1);
  const double vw = std::max(1, viewport()->width());
  const double vh = std::max(1, viewport()->height());
  if (autoScales_) {
    double fit = 1;
    // Continuous mode fits only the width of the widest page, while single-page mode fits both
    // sides of the shown page. If the gap were 10, an 820-pixel viewport and a widest page of 400
    // points would give (820 - 20) / 400 = 2.
    if (mode_ == DisplayMode::continuous) {
      double widest = 0;
      for (const PageGeometry& g : document_->pages) {
        widest = std::max(widest, PageMapping::displaySize(g).x);
      }
      fit = widest > 0 ? (vw - 2 * kPageGap) / widest : 1;
    } else {
      const Point size =
          PageMapping::displaySize(document_->pages[static_cast<std::size_t>(shownPage_)]);
      fit = size.x > 0 && size.y > 0
                ? std::min((vw - 2 * kPageGap) / size.x, (vh - 2 * kPageGap) / size.y)
                : 1;
    }
    // A viewport narrower than the two gaps makes the fit negative; the clamp turns that into the
    // minimum scale.
    scale_ = std::clamp(std::isfinite(fit) ? fit : 1.0, kMinScale, kMaxScale);
  }
  // The list keeps one slot per page in both modes, so the index is always the page number; a null
  // rectangle marks a page that is not laid out.
  layout_.assign(count, Rect::null());
  double widest = 0;
  double y = kPageGap;
  for (std::size_t i = 0; i < count; ++i) {
    if (mode_ == DisplayMode::singlePage && static_cast<std::int64_t>(i) != shownPage_) {
      continue;
    }
    const Point size = PageMapping::displaySize(document_->pages[i]);
    // At least one pixel per side, so even a page without area gets a rectangle that can be
    // divided by.
    const double w = std::max(1.0, size.x * scale_);
    const double h = std::max(1.0, size.y * scale_);
    layout_[i] = Rect{0, y, w, h};
    widest = std::max(widest, w);
    y += h + kPageGap;
  }
  // y already includes the gap after the last page, so only the width needs gaps added.
  contentSize_ = {widest + 2 * kPageGap, y};
  // Centring has to wait until the widest page is known. It also comes before the ranges are set,
  // because a changed range can move a bar and run updateCurrentPage(), which reads the layout.
  for (Rect& r : layout_) {
    if (!r.isNull()) {
      r.x = (contentSize_.x - r.width) / 2;
    }
  }
  // Rounding of a fitted scale must not bring a scroll bar for a fraction of a pixel.
  horizontalScrollBar()->setRange(
      0, std::max(0, static_cast<int>(std::floor(contentSize_.x - vw + 0.01))));
  verticalScrollBar()->setRange(
      0, std::max(0, static_cast<int>(std::floor(contentSize_.y - vh + 0.01))));
  horizontalScrollBar()->setPageStep(static_cast<int>(vw));
  verticalScrollBar()->setPageStep(static_cast<int>(vh));
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
  viewport()->update();
}

// The result is subtracted from content positions, so a negative offset moves content to the right
// or down: 400 pixels of content in a 1000-pixel viewport give x = -300. Vertical centring applies
// in single-page mode only; a short continuous document starts at the top.
Point PageView::scrollOffset() const {
  // Content narrower than the viewport is centred.
  const double vw = viewport()->width();
  const double vh = viewport()->height();
  const double x =
      contentSize_.x < vw ? -(vw - contentSize_.x) / 2 : horizontalScrollBar()->value();
  const double y = contentSize_.y < vh && mode_ == DisplayMode::singlePage
                       ? -(vh - contentSize_.y) / 2
                       : verticalScrollBar()->value();
  return {x, y};
}

// Gives the page's rectangle in viewport coordinates, or null for an index out of range and for
// pages that single-page mode leaves out.
Rect PageView::pageRect(std::int64_t page) const {
  if (page < 0 || static_cast<std::size_t>(page) >= layout_.size() ||
      layout_[static_cast<std::size_t>(page)].isNull()) {
    return Rect::null();
  }
  Rect r = layout_[static_cast<std::size_t>(page)];
  const Point offset = scrollOffset();
  r.x -= offset.x;
  r.y -= offset.y;
  return r;
}

std::vector<std::int64_t> PageView::pagesMeeting(const Rect& viewArea) const {
  std::vector<std::int64_t> pages;
  for (std::size_t i = 0; i < layout_.size(); ++i) {
    const Rect r = pageRect(static_cast<std::int64_t>(i));
    // The second test leaves out pages that only touch the area along an edge.
    if (!r.isNull() && r.intersects(viewArea) && !r.intersection(viewArea).isEmpty()) {
      pages.push_back(static_cast<std::int64_t>(i));
    }
  }
  return pages;
}

// A page containing the point wins at once. Otherwise the closest page is returned if `nearest` is
// set, the lower index winning a tie, and nothing if it is not.
std::optional<std::int64_t> PageView::pageForPoint(Point p, bool nearest) const {
  std::optional<std::int64_t> best;
  double bestDistance = 0;
  for (std::size_t i = 0; i < layout_.size(); ++i) {
    const Rect r = pageRect(static_cast<std::int64_t>(i));
    if (r.isNull()) {
      continue;
    }
    const double d = distanceTo(r, p);
    if (d == 0) {
      return static_cast<std::int64_t>(i);
    }
    if (nearest && (!best || d < bestDistance)) {
      best = static_cast<std::int64_t>(i);
      bestDistance = d;
    }
  }
  return best;
}

void PageView::updateCurrentPage() {
  std::int64_t page = -1;
  if (document_ && document_->pageCount() > 0) {
    // The page at the viewport's centre is the current one; taking the nearest covers a centre
    // that falls in the gap between pages. Without a document the value is -1.
    page = pageForPoint({viewport()->width() / 2.0, viewport()->height() / 2.0}, true).value_or(0);
  }
  emit scrolled();
  viewport()->update();
  requestRendering();
  if (page != currentPage_) {
    // Stored before the signal, so a listener that asks for the current page gets the new one.
    currentPage_ = page;
    emit currentPageChanged();
  }
}

void PageView::goTo(std::int64_t page, Point pagePoint) {
  if (!document_ || page < 0 || page >= document_->pageCount()) {
    return;
  }
  // Single-page mode lays out only one page, so the target must be laid out before its rectangle
  // is read below.
  if (mode_ == DisplayMode::singlePage && page != shownPage_) {
    shownPage_ = page;
    relayout();
  }
  const Rect content = layout_[static_cast<std::size_t>(page)];
  const PageGeometry& g = document_->pages[static_cast<std::size_t>(page)];
  // The rectangle from layout_ is not shifted by scrolling, so the mapped point is directly the
  // scroll position that brings it to the top left. The bars clamp it near the end of the content.
  const Point at = PageMapping::viewFromPage(g, content, pagePoint);
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(at.x)));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(at.y)));
  updateCurrentPage();
}

// Whole thousandths make the scale an exact map key: 1.2501 and 1.2504 both become 1250 and share
// bitmaps.
int PageView::zoomKey() const {
  return static_cast<int>(std::lround(scale_ * 1000));
}

int PageView::ratioKey() const {
  return static_cast<int>(std::lround(devicePixelRatioF() * 100));
}

// Requesting, painting and the readiness check all take their keys from here, which is what makes
// a requested bitmap findable later. Needs a document and a page that is laid out.
std::vector<RenderJob> PageView::jobsFor(std::int64_t page, const Rect& viewArea) const {
  std::vector<RenderJob> jobs;
  const Rect shown = pageRect(page);
  // Derived from the rounded key rather than the exact device ratio, so equal keys stand for equal
  // pixel ratios.
  const double ratio = ratioKey() / 100.0;
  const PageGeometry& g = document_->pages[static_cast<std::size_t>(page)];
  const double pixelWidth = std::ceil(shown.width * ratio);
  const double pixelHeight = std::ceil(shown.height * ratio);
  // Page space to the page's own pixels (its top-left corner at the origin).
  const Rect unit{0, 0, pixelWidth, pixelHeight};
  const AffineTransform toPixels = PageMapping::pageToView(g, unit);
  RenderJob job;
  job.document = document_;
  job.generation = generation_;
  job.key = {page, zoomKey(), ratioKey(), -1, -1};
  // A page whose longer side is within the limit becomes one job with tile indexes -1; only larger
  // pages are cut into tiles.
  if (std::max(pixelWidth, pixelHeight) <= kWholePageLimit) {
    job.width = static_cast<int>(pixelWidth);
    job.height = static_cast<int>(pixelHeight);
    job.pageToPixel = toPixels;
    jobs.push_back(job);
    return jobs;
  }
  // Tiles meeting the area, in pixels of the page.
  const Rect area = viewArea.intersection(shown);
  if (area.isNull()) {
    return jobs;
  }
  // With 1024-pixel tiles and a ratio of 2, an area from 700 to 1200 logical pixels into the page
  // covers device pixels 1400 to 2400, hence tiles 1 and 2.
  const int firstX =
      std::max(0, static_cast<int>((area.minX() - shown.minX()) * ratio) / kTileSize);
  // The last valid pixel is the width minus one: at 3072 pixels, 3071 / 1024 gives tile 2, where
  // 3072 would name a tile outside the page.
  const int lastX =
      static_cast<int>(std::min(pixelWidth - 1, (area.maxX() - shown.minX()) * ratio)) / kTileSize;
  const int firstY =
      std::max(0, static_cast<int>((area.minY() - shown.minY()) * ratio) / kTileSize);
  const int lastY =
      static_cast<int>(std::min(pixelHeight - 1, (area.maxY() - shown.minY()) * ratio)) / kTileSize;
  for (int ty = firstY; ty <= lastY; ++ty) {
    for (int tx = firstX; tx <= lastX; ++tx) {
      RenderJob tile = job;
      tile.key.tileX = tx;
      tile.key.tileY = ty;
      // Tiles at the right and bottom edges are cut to the page: of 2500 pixels, tile 2 gets 2500
      // - 2048 = 452.
      tile.width = std::min(kTileSize, static_cast<int>(pixelWidth) - tx * kTileSize);
      tile.height = std::min(kTileSize, static_cast<int>(pixelHeight) - ty * kTileSize);
      if (tile.width <= 0 || tile.height <= 0) {
        continue;
      }
      tile.pageToPixel = toPixels;
      // Shifts the page so that the tile's own corner lands on pixel (0, 0) of its bitmap.
      tile.pageToPixel.tx -= tx * kTileSize;
      tile.pageToPixel.ty -= ty * kTileSize;
      jobs.push_back(tile);
    }
  }
  return jobs;
}

void PageView::requestRendering() {
  if (!document_ || layout_.empty() || !isVisible()) {
    // A hidden or empty view needs no bitmaps, so jobs still waiting are withdrawn.
    if (worker_) {
      worker_->replaceJobs({});
    }
    return;
  }
  const Rect visible{0, 0, static_cast<double>(viewport()->width()),
                     static_cast<double>(viewport()->height())};
  // Pages in view first, then one screen above and below.
  const Rect around{0, -visible.height, visible.width, 3 * visible.height};
  std::vector<RenderJob> wanted;
  for (const Rect& area : {visible, around}) {
    for (std::int64_t page : pagesMeeting(area)) {
      for (RenderJob& job : jobsFor(page, area)) {
        // Pages in view also lie in the larger area, so the second round produces their keys
        // again; the search through `wanted` keeps each key to one job.
        const bool known = cache_.count(job.key) > 0 ||
                           std::any_of(wanted.begin(), wanted.end(),
                                       [&](const RenderJob& w) { return w.key == job.key; });
        if (!known) {
          wanted.push_back(std::move(job));
        }
      }
    }
  }
  worker_->replaceJobs(std::move(wanted));
}

void PageView::store(const RenderKey& key, QImage image) {
  // A failed page gets a cache entry so that it is not requested again and again. Its width of 1
  // is the mark by which painting and fallback() pass over it.
  if (image.isNull()) {
    image = QImage(1, 1, QImage::Format_RGBX8888);  // remembered as failed: drawn white
    image.fill(Qt::white);
  }
  auto found = cache_.find(key);
  // The same key can arrive twice; the old entry's bytes and its place in the use list must go
  // first, or the total and the list would no longer match the map.
  if (found != cache_.end()) {
    cacheBytes_ -= static_cast<std::size_t>(found->second.image.sizeInBytes());
    uses_.erase(found->second.use);
    cache_.erase(found);
  }
  // The front of the list is the most recently used key. List iterators survive changes elsewhere
  // in the list, so an entry can keep its own.
  uses_.push_front(key);
  cacheBytes_ += static_cast<std::size_t>(image.sizeInBytes());
  cache_.emplace(key, CacheEntry{std::move(image), uses_.begin()});
  // Evicts the least recently used bitmaps. The size test spares the one just stored, even if it
  // exceeds the limit alone.
  while (cacheBytes_ > kCacheLimit && uses_.size() > 1) {
    auto last = cache_.find(uses_.back());
    cacheBytes_ -= static_cast<std::size_t>(last->second.image.sizeInBytes());
    cache_.erase(last);
    uses_.pop_back();
  }
}

const QImage* PageView::cached(const RenderKey& key) {
  auto found = cache_.find(key);
  if (found == cache_.end()) {
    return nullptr;
  }
  // Moves the key to the front without invalidating the stored iterator. The returned pointer
  // holds only until the entry is erased, so it must not be kept across store() or setDocument().
  uses_.splice(uses_.begin(), uses_, found->second.use);
  return &found->second.image;
}

const QImage* PageView::fallback(std::int64_t page) const {
  // Another zoom's whole-page bitmap, the largest one.
  const QImage* best = nullptr;
  // Keys are ordered by page first, so one page's bitmaps are neighbours in the map; the walk
  // starts at the lowest possible whole-page key and ends at the next page.
  for (auto it = cache_.lower_bound(RenderKey{page, 0, 0, -1, -1});
       it != cache_.end() && it->first.page == page; ++it) {
    if (it->first.tileX == -1 && it->second.image.width() > 1 &&
        (best == nullptr || it->second.image.width() > best->width())) {
      best = &it->second.image;
    }
  }
  return best;
}

// Ready means that each bitmap in view is cached, failed ones included, and that the characters of
// those pages are held. Looking with count() leaves the order of use unchanged.
bool PageView::visiblePagesReady() const {
  if (!document_) {
    return true;
  }
  const Rect visible{0, 0, static_cast<double>(viewport()->width()),
                     static_cast<double>(viewport()->height())};
  for (std::int64_t page : pagesMeeting(visible)) {
    for (const RenderJob& job : jobsFor(page, visible)) {
      if (cache_.count(job.key) == 0) {
        return false;
      }
    }
    if (!document_->pdf->cachedCharBoxes(page)) {
      return false;
    }
  }
  return true;
}

void PageView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  if (!document_) {
    return;
  }
  const Rect visible{0, 0, static_cast<double>(viewport()->width()),
                     static_cast<double>(viewport()->height())};
  const double ratio = ratioKey() / 100.0;
  bool missing = false;
  for (std::int64_t page : pagesMeeting(visible)) {
    const Rect shown = pageRect(page);
    painter.fillRect(toQt(shown), Qt::white);
    const std::vector<RenderJob> jobs = jobsFor(page, visible);
    bool complete = true;
    for (const RenderJob& job : jobs) {
      if (cache_.count(job.key) == 0) {
        complete = false;
      }
    }
    if (!complete) {
      missing = true;
      if (const QImage* other = fallback(page)) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(toQt(shown), *other);
      }
    }
    for (const RenderJob& job : jobs) {
      if (const QImage* image = cached(job.key); image != nullptr && image->width() > 1) {
        // A whole-page job has tile index -1, which max() turns into offset 0. With 1024-pixel
        // tiles and a ratio of 2, tile 2 starts 2 * 1024 / 2 = 1024 logical pixels into the page.
        const double x = shown.minX() + std::max(0, job.key.tileX) * kTileSize / ratio;
        const double y = shown.minY() + std::max(0, job.key.tileY) * kTileSize / ratio;
        painter.drawImage(QRectF(x, y, image->width() / ratio, image->height() / ratio), *image);
      }
    }
    const PageGeometry& g = document_->pages[static_cast<std::size_t>(page)];
    if (selection_) {
      // Only characters already held are used, so painting does not start reading them; until they
      // are there, the selection on this page is not drawn.
      if (std::optional<std::vector<PDFCharBox>> boxes = document_->pdf->cachedCharBoxes(page)) {
        for (const TextSelection::Line& line : selection_->lines) {
          if (line.page != page) {
            continue;
          }
          for (int index : line.chars) {
            const Rect box = PageMapping::viewRectFromPage(
                g, shown, (*boxes)[static_cast<std::size_t>(index)].box);
            painter.fillRect(toQt(box), QColor(0, 122, 255, 70));
          }
        }
      }
    }
    if (highlight_ && highlight_->first == page) {
      const Rect box = PageMapping::viewRectFromPage(g, shown, highlight_->second);
      painter.setPen(QPen(QColor(0, 122, 255), 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(toQt(box));
    }
  }
  // Covers repaints that no request preceded, such as after setDisplayMode(), and bitmaps evicted
  // since they were requested.
  if (missing) {
    requestRendering();
  }
}

void PageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const double before = scale_;
  relayout();
  // A resize moves the viewport's centre and uncovers new areas even when no scroll bar changes
  // its value.
  updateCurrentPage();
  if (before != scale_) {
    emit scaleChanged();
  }
}

// Painting reads the scroll position afresh, so a repaint is all that scrolling needs.
void PageView::scrollContentsBy(int, int) {
  viewport()->update();
}

std::optional<std::vector<PDFCharBox>> PageView::charBoxes(std::int64_t page) const {
  if (!document_) {
    return std::nullopt;
  }
  // A selection or a snapped drag may come before the page was ever drawn: the characters
  // are then read here, under the PDFium lock, and kept for the worker and later calls.
  return document_->pdf->charBoxes(page);
}

// Takes the nearest page and then the nearest character, so a drag through margins or gaps still
// has an end point. The result is empty only without a laid-out page or without characters on it.
std::optional<PageView::CharRef> PageView::charAt(Point viewPoint) const {
  const std::optional<std::int64_t> page = pageForPoint(viewPoint, true);
  if (!page) {
    return std::nullopt;
  }
  const std::optional<std::vector<PDFCharBox>> boxes = charBoxes(*page);
  if (!boxes || boxes->empty()) {
    return std::nullopt;
  }
  const Point p = PageMapping::pageFromView(document_->pages[static_cast<std::size_t>(*page)],
                                            pageRect(*page), viewPoint);
  int best = 0;
  double bestDistance = -1;
  for (std::size_t i = 0; i < boxes->size(); ++i) {
    const PDFCharBox& box = (*boxes)[i];
    // Spaces without width are passed over, so they cannot win against a visible character next to
    // them.
    if (isSpace(box.text) && box.box.width <= 0) {
      continue;
    }
    const double d = distanceTo(box.box, p);
    if (bestDistance < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  return CharRef{*page, best};
}

void PageView::setCurrentSelection(std::optional<TextSelection> selection) {
  // An empty selection is stored as none, so has_value() is enough to tell whether something is
  // selected.
  if (selection && selection->empty()) {
    selection.reset();
  }
  // Dragging within one character yields the same selection many times; listeners hear only of
  // real changes.
  if (selection == selection_) {
    return;
  }
  selection_ = std::move(selection);
  viewport()->update();
  emit selectionChanged();
}

void PageView::selectRange(CharRef a, CharRef b) {
  // A drag may run backwards; after the swap `a` comes first in reading order, as the loops below
  // require.
  if (b.page < a.page || (b.page == a.page && b.index < a.index)) {
    std::swap(a, b);
  }
  // All pages are collected before any pointer into the list is taken, because growing the vector
  // would move its elements. Pages whose characters cannot be read are left out.
  std::vector<std::vector<PDFCharBox>> held;
  std::vector<std::int64_t> pages;
  for (std::int64_t page = a.page; page <= b.page; ++page) {
    if (std::optional<std::vector<PDFCharBox>> boxes = charBoxes(page)) {
      held.push_back(std::move(*boxes));
      pages.push_back(page);
    }
  }
  std::vector<TextSelection::PageChars> parts;
  for (std::size_t k = 0; k < held.size(); ++k) {
    TextSelection::PageChars part{pages[k], &held[k], {}};
    // From character 40 on page 2 to character 7 on page 4, this takes page 2 from 40 to its end,
    // all of page 3, and 0 to 7 on page 4.
    const int first = pages[k] == a.page ? a.index : 0;
    const int last = pages[k] == b.page ? b.index : static_cast<int>(held[k].size()) - 1;
    for (int i = first; i <= last; ++i) {
      part.chars.push_back(i);
    }
    parts.push_back(std::move(part));
  }
  setCurrentSelection(TextSelection::make(parts));
}

void PageView::selectWord(CharRef at) {
  const std::optional<std::vector<PDFCharBox>> boxes = charBoxes(at.page);
  if (!boxes || isSpace((*boxes)[static_cast<std::size_t>(at.index)].text)) {
    return;
  }
  int first = at.index;
  int last = at.index;
  // A word is a run without spaces, so punctuation belongs to it: a double click on the first
  // letter of "foo, bar" selects "foo,".
  while (first > 0 && !isSpace((*boxes)[static_cast<std::size_t>(first - 1)].text)) {
    --first;
  }
  while (last + 1 < static_cast<int>(boxes->size()) &&
         !isSpace((*boxes)[static_cast<std::size_t>(last + 1)].text)) {
    ++last;
  }
  selectRange({at.page, first}, {at.page, last});
}

std::optional<TextSelection> PageView::selectionForRect(std::int64_t page,
                                                        const Rect& pageSpace) const {
  const std::optional<std::vector<PDFCharBox>> boxes = charBoxes(page);
  if (!boxes || pageSpace.isNull()) {
    return std::nullopt;
  }
  TextSelection::PageChars part{page, &*boxes, {}};
  const Rect area = pageSpace.standardized();
  // Marked in a pass of its own, since whether a space is taken depends on the character after it
  // as well. Boxes that merely touch the area's edge count as meeting it.
  std::vector<bool> meets(boxes->size(), false);
  for (std::size_t i = 0; i < boxes->size(); ++i) {
    const Rect& box = (*boxes)[i].box;
    meets[i] = !isSpace((*boxes)[i].text) && box.minX() <= area.maxX() &&
               box.maxX() >= area.minX() && box.minY() <= area.maxY() && box.maxY() >= area.minY();
  }
  // Spaces between two chosen characters belong to the text too.
  for (std::size_t i = 0; i < boxes->size(); ++i) {
    // In "a b" with both letters marked, the space is taken too. Two spaces in a row are not,
    // because each has an unmarked neighbour.
    if (meets[i] || (isSpace((*boxes)[i].text) && i > 0 && i + 1 < boxes->size() && meets[i - 1] &&
                     meets[i + 1])) {
      part.chars.push_back(static_cast<int>(i));
    }
  }
  TextSelection selection = TextSelection::make({part});
  if (selection.empty()) {
    return std::nullopt;
  }
  return selection;
}

void PageView::setHighlight(std::optional<std::pair<std::int64_t, Rect>> highlight) {
  highlight_ = std::move(highlight);
  viewport()->update();
}

void PageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  const Point p{event->position().x(), event->position().y()};
  // The anchor stays fixed for the whole drag, and each move selects anew from it, so the
  // selection can shrink or change direction.
  anchor_ = charAt(p);
  setCurrentSelection(std::nullopt);
}

void PageView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || !anchor_) {
    return;
  }
  if (std::optional<CharRef> focus = charAt({event->position().x(), event->position().y()})) {
    selectRange(*anchor_, *focus);
  }
}

void PageView::mouseReleaseEvent(QMouseEvent*) {
  anchor_.reset();
}

void PageView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  // Sets no anchor, and the first click's release has cleared the old one, so moving the mouse
  // before the second release leaves the word selected.
  if (std::optional<CharRef> at = charAt({event->position().x(), event->position().y()})) {
    selectWord(*at);
  }
}

void PageView::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    // Qt reports 120 for one notch of a common wheel. Each notch multiplies the scale by 1.1, so
    // two give 1.21 and turning back restores the former scale, unless a limit was reached.
    const double steps = event->angleDelta().y() / 120.0;
    setScaleFactor(scale_ * std::pow(1.1, steps));
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

bool PageView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture reports a relative change: a value of 0.05 enlarges by five percent.
      setScaleFactor(scale_ * (1 + gesture->value()));
      return true;
    }
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace velkano
