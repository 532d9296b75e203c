#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractScrollArea>
#include <QImage>

#include "canvas/page_render_worker.h"
#include "canvas/shown_document.h"
#include "canvas/text_selection.h"
#include "platform/geometry.h"

namespace velkano {

// The page view of the canvas and the page sheet: one page or all pages in a vertical
// column with page breaks, over the window colour. Scale 1 shows one point per logical
// pixel. Rendering runs on one worker; a page not yet drawn at the current zoom shows another
// zoom's bitmap scaled, else white. All geometry is in viewport coordinates (logical px, y
// down). In text mode a drag selects characters in PDFium order, a double click a word.
class PageView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  enum class DisplayMode { singlePage, continuous };

  static constexpr double kMinScale = 0.1;
  static constexpr double kMaxScale = 8.0;
  static constexpr double kPageGap = 8;         // logical px around and between pages
  static constexpr int kWholePageLimit = 4096;  // px on the longer side rendered whole
  static constexpr int kTileSize = 1024;
  static constexpr std::size_t kCacheLimit = 256u << 20;

  explicit PageView(QWidget* parent = nullptr);
  ~PageView() override;

  void setDocument(std::shared_ptr<const ShownDocument> document);
  const std::shared_ptr<const ShownDocument>& document() const { return document_; }

  void setDisplayMode(DisplayMode mode);
  DisplayMode displayMode() const { return mode_; }
  double scaleFactor() const { return scale_; }
  // Kept in [0.1, 8]; switches auto scale off.
  void setScaleFactor(double scale);
  bool autoScales() const { return autoScales_; }
  // Fits the width (continuous) or the whole page (one page).
  void setAutoScales(bool on);

  // The page at the viewport's centre; -1 without pages.
  std::int64_t currentPage() const { return currentPage_; }
  // Scrolls so that the page point sits at the viewport's top-left corner (as far as the
  // scroll range allows); in one-page mode the page becomes the one shown.
  void goTo(std::int64_t page, Point pagePoint);
  // The page under the point; with `nearest` the closest shown page. None without pages.
  std::optional<std::int64_t> pageForPoint(Point viewPoint, bool nearest) const;
  // The page as shown, in viewport coordinates; null when the page is not laid out.
  Rect pageRect(std::int64_t page) const;

  const std::optional<TextSelection>& currentSelection() const { return selection_; }
  // None clears it. Emits selectionChanged when it changes.
  void setCurrentSelection(std::optional<TextSelection> selection);
  // The characters whose boxes meet the page-space rectangle; none when there is none.
  // Works before the page's first bitmap has arrived.
  std::optional<TextSelection> selectionForRect(std::int64_t page, const Rect& pageSpace) const;
  // The page's characters: the ones the worker read with a bitmap, else read now (and kept);
  // none without a document.
  std::optional<std::vector<PDFCharBox>> charBoxes(std::int64_t page) const;

  // A box (page space) drawn on one page in the system blue, 2 px wide; none removes it.
  void setHighlight(std::optional<std::pair<std::int64_t, Rect>> highlight);
  const std::optional<std::pair<std::int64_t, Rect>>& highlight() const { return highlight_; }

  // Rendering state, for tests, the driver and the benchmark.
  std::size_t cacheBytes() const { return cacheBytes_; }
  // Whether every page in view has its bitmaps (and characters) at the current zoom.
  bool visiblePagesReady() const;

 signals:
  void scaleChanged();
  void currentPageChanged();
  void selectionChanged();
  void scrolled();
  void bitmapArrived(std::int64_t page);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  struct CharRef {
    std::int64_t page = 0;
    int index = 0;
  };
  struct CacheEntry {
    QImage image;
    std::list<RenderKey>::iterator use;
  };

  void relayout();
  void updateCurrentPage();
  Point scrollOffset() const;
  std::vector<std::int64_t> pagesMeeting(const Rect& viewArea) const;
  int zoomKey() const;
  int ratioKey() const;
  std::vector<RenderJob> jobsFor(std::int64_t page, const Rect& viewArea) const;
  void requestRendering();
  void store(const RenderKey& key, QImage image);
  const QImage* cached(const RenderKey& key);
  const QImage* fallback(std::int64_t page) const;
  std::optional<CharRef> charAt(Point viewPoint) const;
  void selectRange(CharRef a, CharRef b);
  void selectWord(CharRef at);

  std::shared_ptr<const ShownDocument> document_;
  DisplayMode mode_ = DisplayMode::continuous;
  double scale_ = 1;
  bool autoScales_ = false;
  std::int64_t currentPage_ = -1;
  std::int64_t shownPage_ = 0;  // the page of one-page mode
  std::vector<Rect> layout_;    // content coordinates; null when not shown
  Point contentSize_{0, 0};
  std::optional<TextSelection> selection_;
  std::optional<CharRef> anchor_;
  std::optional<std::pair<std::int64_t, Rect>> highlight_;

  std::map<RenderKey, CacheEntry> cache_;
  std::list<RenderKey> uses_;  // most recent first
  std::size_t cacheBytes_ = 0;
  std::uint64_t generation_ = 0;
  std::unique_ptr<PageRenderWorker> worker_;
};

}  // namespace velkano
