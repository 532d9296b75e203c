/*
 * Builds the documents for the canvas tests and drives widgets with synthetic mouse events. Page
 * descriptions become content streams with optional page entries, and page points are converted to
 * view points that the mouse helpers can use. Two helpers run the event loop, one until a
 * condition holds and one for a few passes.
 */
#include "canvas_fixture.h"

#include <chrono>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>

#include "canvas/page_mapping.h"

namespace velkano::testing {

std::filesystem::path writeCanvasDocument(const TempDir& dir,
                                          const std::string& name,
                                          const std::vector<CanvasPage>& pages) {
  std::vector<SimplePage> simple;
  for (const CanvasPage& page : pages) {
    std::string content = "BT /F1 12 Tf 72 700 Td 20 TL\n";
    // Lines go into the PDF string unescaped, so a backslash or an unbalanced parenthesis would
    // break the content stream.
    for (const std::string& line : page.lines) {
      content += "(" + line + ") Tj T*\n";
    }
    content += "ET\n" + page.extraContent;
    SimplePage p{content, "", page.mediaBox, ""};
    if (!page.cropBox.empty()) {
      p.extra += " /CropBox " + page.cropBox;
    }
    if (page.rotate != 0) {
      p.extra += " /Rotate " + std::to_string(page.rotate);
    }
    simple.push_back(std::move(p));
  }
  return dir.write(name, simpleDocument(simple));
}

bool waitUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 10000) {
      return false;
    }
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

void processEvents() {
  // Several passes, because a queued call may queue another one.
  for (int i = 0; i < 3; ++i) {
    QApplication::processEvents();
  }
}

void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button) {
  // Follows Qt's convention: a release no longer lists its button as held, and a move names no
  // button of its own but lists the held one.
  const Qt::MouseButtons buttons =
      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
  const QPointF global = widget->mapToGlobal(at);
  QMouseEvent event(type, at, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void drag(QWidget* widget, QPointF from, QPointF to) {
  sendMouse(widget, QEvent::MouseButtonPress, from);
  for (int step = 1; step <= 4; ++step) {
    sendMouse(widget, QEvent::MouseMove, from + (to - from) * (step / 4.0));
  }
  sendMouse(widget, QEvent::MouseButtonRelease, to);
}

void click(QWidget* widget, QPointF at) {
  sendMouse(widget, QEvent::MouseButtonPress, at);
  sendMouse(widget, QEvent::MouseButtonRelease, at);
}

QPointF viewPoint(const PageView& view, std::int64_t page, Point pagePoint) {
  // Needs a loaded document and a valid page index; neither is checked here.
  const Point p = PageMapping::viewFromPage(view.document()->pages[static_cast<std::size_t>(page)],
                                            view.pageRect(page), pagePoint);
  return {p.x, p.y};
}

}  // namespace velkano::testing
