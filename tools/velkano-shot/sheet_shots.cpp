// velkano-shot results|blocked INPUT.pdf RECORD.json OUT.png: one export of INPUT through a fake
// run that writes RECORD and hands it back, then the main window with the sheet the state
// opened for it (the results sheet, or the notices sheet with the blocked-export panel) laid
// over its middle. Prints "<name> x y width height" (image pixels) for the parts the
// screenshot checks look at.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QThread>

#include "shot_command.h"
#include "ui/content_view.h"
#include "ui/export_run.h"

namespace velkano::shot {

namespace {

using testing::FakeRuns;
using testing::UiHarness;

// Lets the windows lay themselves out and paint.
void pause(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    UiHarness::settle();
    QThread::msleep(10);
  }
}

struct Mark {
  std::string name;
  const QWidget* widget;
};

int shoot(bool blocked, const std::vector<std::string>& args) {
  if (args.size() != 3) {
    return fail(std::string("usage: velkano-shot ") + (blocked ? "blocked" : "results") +
                " INPUT.pdf RECORD.json OUT.png");
  }
  const std::filesystem::path input = args[0];
  const std::filesystem::path out = args[2];
  if (!std::filesystem::is_regular_file(input)) {
    return fail("no such input PDF: " + input.string());
  }
  std::optional<VerificationRecord> record = testing::recordFile(args[1]);
  if (!record) {
    return fail("not a readable verification record: " + args[1]);
  }

  UiHarness h;
  h.start();
  MainWindow* window = h.app->newWindow();
  window->show();
  FakeRuns fake;
  fake.record = *record;
  testing::exportThrough(h, fake, input, h.dir.path() / (input.stem().string() + "_redacted.pdf"));
  ContentView& view = window->content();

  QDialog* sheet = nullptr;
  std::vector<Mark> marks;
  if (!blocked) {
    sheet = view.resultsSheet();
    if (!sheet) {
      return fail("the run opened no results sheet (outcome " +
                  std::string(rawValue(record->outcome)) + ")");
    }
    marks = {{"outcomeBadge", sheet->findChild<QWidget*>("outcomeBadge")},
             {"pagesPassed", sheet->findChild<QWidget*>("pagesPassed")}};
  } else {
    if (!h.state().exportBlock()) {
      return fail("the run left no blocked export (outcome " +
                  std::string(rawValue(record->outcome)) + ")");
    }
    // The banner's "Review…" opens the sheet; without one the flag is set directly.
    QPushButton* review = nullptr;
    for (QPushButton* button : view.exportBanner()->findChildren<QPushButton*>()) {
      if (button->text() == "Review…") {
        review = button;
      }
    }
    if (review) {
      review->click();
    } else {
      view.setShowBlocked(true);
    }
    UiHarness::settle();
    NoticesSheet* notices = view.noticesSheet();
    if (!notices) {
      return fail("the notices sheet did not open");
    }
    sheet = notices;
    marks = {{"exportBanner", view.exportBanner()}, {"blockedPanel", &notices->blockedPanel()}};
    for (QPushButton* button : notices->blockedPanel().findChildren<QPushButton*>()) {
      if (button->text().startsWith("Preview (page")) {
        marks.push_back({"previewButton", button});
      } else if (button->text().startsWith("Use this area (page")) {
        marks.push_back({"useAreaButton", button});
      }
    }
  }
  // The blocked shot shows the banner above the sheet: the window grows to hold both.
  if (blocked) {
    window->resize(window->width(), MainWindow::defaultHeight + 200);
  }
  pause(150);

  QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const double scale = image.devicePixelRatio();
  QPoint origin((window->width() - sheet->width()) / 2,
                std::max(0, (window->height() - sheet->height()) / 2));
  if (blocked) {
    const QWidget* banner = view.exportBanner();
    origin.setY(banner->mapTo(window, QPoint(0, banner->height())).y() + 12);
  }
  {
    QPainter painter(&image);
    const QRectF place(origin, QSizeF(sheet->size()));
    painter.drawImage(place, sheet->grab().toImage());
    // The sheet's edge, as the window manager would draw it.
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
    painter.drawRect(place.adjusted(-0.5, -0.5, 0.5, 0.5));
  }
  image.setDevicePixelRatio(1);
  std::filesystem::create_directories(out.parent_path().empty() ? "." : out.parent_path());
  if (!image.save(QString::fromStdString(out.string()), "PNG")) {
    return fail("could not write " + out.string());
  }
  for (const Mark& mark : marks) {
    if (!mark.widget || !mark.widget->isVisibleTo(mark.widget->window())) {
      std::cout << mark.name << " missing\n";
      continue;
    }
    const QWidget* top = mark.widget->window();
    QPoint at = mark.widget->mapTo(top, QPoint(0, 0)) + (top == sheet ? origin : QPoint());
    std::cout << mark.name << ' ' << int(at.x() * scale) << ' ' << int(at.y() * scale) << ' '
              << int(mark.widget->width() * scale) << ' ' << int(mark.widget->height() * scale)
              << '\n';
  }
  return 0;
}

const ShotCommand results("results",
                          "INPUT.pdf RECORD.json OUT.png",
                          "the verification results sheet after one export handing back RECORD",
                          [](const std::vector<std::string>& args) { return shoot(false, args); });
const ShotCommand blockedShot(
    "blocked",
    "INPUT.pdf RECORD.json OUT.png",
    "the notices sheet with the blocked-export panel after one export handing back RECORD",
    [](const std::vector<std::string>& args) { return shoot(true, args); });

}  // namespace

}  // namespace velkano::shot
