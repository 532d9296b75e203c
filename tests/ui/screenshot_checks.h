#pragma once

// What the screenshot tests (run on a real X server under xvfb-run) check a window image with.
// The images stay in build/screenshots for a look.

#include <filesystem>
#include <string>

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/ui_harness.h"

namespace velkano::testing {

inline QImage shoot(MainWindow& window, const std::string& name) {
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  UiHarness::settle();
  QTest::qWait(50);
  QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  std::filesystem::create_directories(VELKANO_SCREENSHOT_DIR);
  image.save(QString::fromStdString(std::string(VELKANO_SCREENSHOT_DIR) + "/" + name + ".png"));
  return image;
}

// The widget's rectangle in the window image (device pixels).
inline QRect placed(const QWidget& widget, const MainWindow& window, const QImage& image) {
  QRect box(widget.mapTo(&window, QPoint(0, 0)), widget.size());
  double scale = image.devicePixelRatio();
  return QRect(QPoint(int(box.left() * scale), int(box.top() * scale)),
               QSize(int(box.width() * scale), int(box.height() * scale)));
}

// Shown, inside the window, and not one flat colour.
inline void expectInked(const MainWindow& window, const QImage& image, const char* name) {
  SCOPED_TRACE(name);
  auto* widget = window.findChild<QWidget*>(name);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->isVisible());
  QRect box = placed(*widget, window, image);
  ASSERT_FALSE(box.isEmpty());
  EXPECT_TRUE(image.rect().contains(box));
  QRgb first = image.pixel(box.topLeft());
  int differing = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      differing += image.pixel(x, y) != first;
    }
  }
  EXPECT_GT(differing, 10);
}

// Mean brightness (0 to 255) of a rectangle of the image.
inline double brightness(const QImage& image, const QRect& box) {
  double sum = 0;
  int count = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      sum += qGray(image.pixel(x, y));
      ++count;
    }
  }
  return count ? sum / count : 0;
}

}  // namespace velkano::testing
