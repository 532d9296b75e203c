#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QEvent>
#include <QPointF>
#include <QWidget>

#include "canvas/page_view.h"
#include "support/pdf_builder.h"

namespace velkano::testing {

// Page boxes and rotation of one fixture page; text lines drawn with Helvetica 12.
struct CanvasPage {
  std::string mediaBox = "[0 0 612 792]";
  std::string cropBox;  // none when empty
  int rotate = 0;
  std::vector<std::string> lines;  // at x 72, y 700, 680, ...
  std::string extraContent;        // appended to the content stream
};

// A document of the pages written into `dir`.
std::filesystem::path writeCanvasDocument(const TempDir& dir,
                                          const std::string& name,
                                          const std::vector<CanvasPage>& pages);

// Runs the event loop until `done` holds or about 10 s pass; answers `done()`.
bool waitUntil(const std::function<bool()>& done);
// Lets queued calls run.
void processEvents();

// Sends one mouse event to the widget at its local point.
void sendMouse(QWidget* widget,
               QEvent::Type type,
               QPointF at,
               Qt::MouseButton button = Qt::LeftButton);
// Press, moves and release; the moves carry the button.
void drag(QWidget* widget, QPointF from, QPointF to);
void click(QWidget* widget, QPointF at);

// The view point of a page point on the page view as it is now.
QPointF viewPoint(const PageView& view, std::int64_t page, Point pagePoint);

}  // namespace velkano::testing
