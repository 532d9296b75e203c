#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "canvas/escape_monitor.h"
#include "canvas/page_view.h"
#include "canvas/region_overlay_view.h"
#include "canvas/selection_floating_bar.h"

namespace velkano {

// The canvas: the page view, the region overlay over its viewport and the floating bar by a
// text selection. It reports whether the selection can be searched or redacted (always one
// turn of the event loop later), places the bar, and turns a click on a hit box into a hit
// selection. It keeps no document state beyond the file on display.
class RegionPDFContainerView : public QWidget {
  Q_OBJECT

 public:
  explicit RegionPDFContainerView(QWidget* parent = nullptr);
  ~RegionPDFContainerView() override;

  PageView* pdfView = nullptr;
  RegionOverlayView* overlay = nullptr;
  SelectionFloatingBar* selectionBar = nullptr;

  std::function<void(std::int64_t)> onPageChanged;
  std::function<void(const std::string&)> onSearchSelection;
  std::function<void()> onRedactSelection;
  bool escapeEnabled = true;

  void setOnCommit(std::function<void(std::vector<RegionSelection>)> callback);
  // Followed by a forced availability report.
  void setOnSelectionAvailability(std::function<void(bool search, bool redact)> callback);

  // The file on display (also set when it could not be opened: nothing is shown then).
  const std::optional<std::filesystem::path>& loadedURL() const { return loadedURL_; }
  bool suppressSelectionBar() const { return suppressSelectionBar_; }
  const std::optional<std::string>& currentSearchText() const { return currentSearchText_; }

  void loadDocument(const std::filesystem::path& url);
  void updateSelectionBar();
  void reportSelectionAvailability(bool force,
                                   std::optional<bool> search,
                                   std::optional<bool> redact);
  void searchFromBar();
  void redactFromBar();
  void handleClick(QPoint containerPoint);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool selectionRedactable() const;

  std::function<void(bool, bool)> onSelectionAvailability_;
  std::optional<std::filesystem::path> loadedURL_;
  bool suppressSelectionBar_ = false;
  std::optional<std::string> currentSearchText_;
  bool reportedSearchAvailability_ = false;
  bool reportedRedactAvailability_ = false;
  std::optional<QPoint> pressAt_;  // global position of the press a click may end
  std::unique_ptr<EscapeMonitor> escapeMonitor_;
};

}  // namespace velkano
