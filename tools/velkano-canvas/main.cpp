// velkano-canvas FILE [--box rect|polygon] [--region PAGE:x,y,w,h]... [--hit PAGE:x,y,w,h]...
//                [--jump PAGE:x,y,w,h] [--screenshot OUT.png]
// Shows the document canvas (or, with --jump, the page sheet) alone and prints each of its
// callbacks as one JSON line on standard output. Regions are normalised to the displayed
// page, hits in page points. With --screenshot the window is saved once its pages are drawn.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "canvas/pdf_jump_sheet.h"
#include "canvas/region_pdf_view.h"

namespace {

using velkano::Rect;

// Turns command-line options into the state of a canvas, shows it in a window and prints what the
// user does there. main first fills the canvas value from the options, then takes one of two
// paths: a jump sheet with its own event loop, or the canvas view with callbacks. The callbacks
// play the part of a host application: they change the canvas value and call update so that the
// view follows. Both paths share screenshotWhenReady, which ends the program by itself.
struct PageBox {
  std::int64_t page = 0;
  Rect rect;
};

// PAGE:x,y,w,h with numbers read independently of the locale.
std::optional<PageBox> parsePageBox(std::string_view text) {
  PageBox result;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  // The number must end exactly at the colon, so "3x:0,0,1,1" and an empty page are refused, as is
  // a negative page.
  auto [end, error] = std::from_chars(text.data(), text.data() + colon, result.page);
  if (error != std::errc() || end != text.data() + colon || result.page < 0) {
    return std::nullopt;
  }
  double values[4];
  const char* at = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    auto [next, failed] = std::from_chars(at, last, values[i]);
    if (failed != std::errc()) {
      return std::nullopt;
    }
    at = next;
    // The first three numbers must each be followed directly by a comma. The fourth must end the
    // text, which is checked after the loop, so "1:0,0,5,5,9" is refused.
    if (i < 3) {
      if (at == last || *at != ',') {
        return std::nullopt;
      }
      ++at;
    }
  }
  if (at != last) {
    return std::nullopt;
  }
  result.rect = Rect{values[0], values[1], values[2], values[3]};
  return result;
}

void printLine(const nlohmann::json& line) {
  std::printf("%s\n", line.dump().c_str());
  // Output to a pipe is buffered in blocks; flushing lets a reading program see each event as it
  // happens.
  std::fflush(stdout);
}

nlohmann::json points(const velkano::RegionSelection& selection) {
  nlohmann::json list = nlohmann::json::array();
  for (const velkano::Point& p : selection.points) {
    list.push_back({p.x, p.y});
  }
  return list;
}

int usage() {
  std::fprintf(stderr,
               "usage: velkano-canvas FILE [--box rect|polygon] [--region PAGE:x,y,w,h]... "
               "[--hit PAGE:x,y,w,h]... [--jump PAGE:x,y,w,h] [--screenshot OUT.png]\n");
  return 2;
}

// Saves the widget once its visible pages are drawn (or after 20 s), then quits.
void screenshotWhenReady(QWidget* window, velkano::PageView* view, const QString& out) {
  auto* timer = new QTimer(window);
  // Shared, because the lambda's captured copies are const; the count is changed through the
  // pointer.
  auto started = std::make_shared<int>(0);
  // With the window as context, the connection ends when the window is destroyed, so the captured
  // pointers are not used after it closes. The timer is its child and goes with it.
  QObject::connect(timer, &QTimer::timeout, window, [=] {
    // Counts only ticks on which the pages are not ready. At 50 ms each, the 400th comes after 20
    // s and saves whatever is drawn by then.
    if (!view->visiblePagesReady() && ++*started < 400) {
      return;
    }
    timer->stop();
    const bool saved = window->grab().save(out, "PNG");
    printLine({{"screenshot", out.toStdString()}, {"saved", saved}});
    QApplication::exit(saved ? 0 : 1);
  });
  timer->start(50);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    return usage();
  }
  velkano::RegionPDFView canvas;
  canvas.documentURL = std::filesystem::path(args[1].toStdString());
  std::optional<PageBox> jump;
  QString screenshot;
  for (qsizetype i = 2; i < args.size(); ++i) {
    const QString& arg = args[i];
    // Each option takes a value, so a last argument standing alone is an error, whatever it is.
    if (i + 1 >= args.size()) {
      return usage();
    }
    const std::string value = args[++i].toStdString();
    if (arg == "--box") {
      canvas.canvasTool = velkano::CanvasTool::box;
      // "rect" changes nothing beyond the canvas tool, as the region tool is left at its default.
      if (value == "polygon") {
        canvas.tool = velkano::RegionTool::polygon;
      } else if (value != "rect") {
        return usage();
      }
    } else if (arg == "--region" || arg == "--hit" || arg == "--jump") {
      std::optional<PageBox> box = parsePageBox(value);
      if (!box) {
        std::fprintf(stderr, "velkano-canvas: bad box %s\n", value.c_str());
        return 2;
      }
      if (arg == "--region") {
        canvas.selections.push_back(velkano::RegionSelection::rectangle(
            box->page, {box->rect.minX(), box->rect.minY()}, {box->rect.maxX(), box->rect.maxY()},
            std::nullopt, true, false));
      } else if (arg == "--hit") {
        velkano::TermHit hit("hit", box->page, "", {box->rect});
        // Must come before the move below, which may leave hit.id empty.
        canvas.selectedHitIDs.insert(hit.id);
        canvas.hits.push_back(std::move(hit));
      } else {
        jump = box;
      }
    } else if (arg == "--screenshot") {
      screenshot = QString::fromStdString(value);
    } else {
      return usage();
    }
  }

  // The sheet replaces the canvas. Of the other options only the screenshot has an effect here.
  if (jump) {
    auto* sheet =
        new velkano::PDFJumpSheet(velkano::JumpTarget(*canvas.documentURL, jump->page, jump->rect));
    QObject::connect(sheet, &QDialog::finished, &app, [] {
      printLine({{"event", "close"}});
      QApplication::quit();
    });
    sheet->show();
    if (!sheet->pageView()->document()) {
      printLine({{"event", "unreadable"}});
    }
    if (!screenshot.isEmpty()) {
      screenshotWhenReady(sheet, sheet->pageView(), screenshot);
    }
    return QApplication::exec();
  }

  // The canvas keeps only its address, so it must live until the event loop has ended.
  velkano::RegionPDFController controller;
  canvas.controller = &controller;
  // The callbacks below capture this variable by reference and are installed before the view
  // exists. Those that call update must not run until makeView has returned and set it.
  velkano::RegionPDFContainerView* view = nullptr;
  canvas.onCommit = [&](std::vector<velkano::RegionSelection> regions) {
    for (const velkano::RegionSelection& r : regions) {
      printLine({{"event", "commit"},
                 {"page", r.pageIndex},
                 {"shape", std::string(velkano::RegionSelection::rawValue(r.shape))},
                 {"points", points(r)},
                 {"explicitFullPage", r.explicitFullPage}});
      // The committed region is added here and reaches the view through update, after the loop, so
      // several regions cause one refresh.
      canvas.selections.push_back(r);
    }
    canvas.update(*view);
  };
  canvas.onSelectHit = [&](const velkano::TermHit& hit) {
    nlohmann::json boxes = nlohmann::json::array();
    for (const Rect& b : hit.boxes) {
      boxes.push_back({b.x, b.y, b.width, b.height});
    }
    printLine({{"event", "selectHit"}, {"page", hit.pageIndex}, {"boxes", boxes}});
    canvas.focusedHitID = hit.id;
    canvas.update(*view);
  };
  canvas.onPageChanged = [](std::int64_t page) {
    printLine({{"event", "pageChanged"}, {"page", page}});
  };
  canvas.onSearchSelection = [](const std::string& text) {
    printLine({{"event", "searchSelection"}, {"text", text}});
  };
  canvas.onRedactSelection = [&] {
    std::vector<velkano::RegionSelection> regions = controller.selectionRegions();
    printLine({{"event", "redactSelection"}, {"regions", regions.size()}});
    canvas.selections.insert(canvas.selections.end(), regions.begin(), regions.end());
    canvas.update(*view);
  };
  canvas.onSelectionAvailability = [](bool search, bool redact) {
    printLine({{"event", "selectionAvailability"}, {"search", search}, {"redact", redact}});
  };
  view = canvas.makeView();
  // Qt deletes the view when its window closes, so nothing may use the pointer after exec returns.
  view->setAttribute(Qt::WA_DeleteOnClose, true);
  view->resize(900, 1000);
  view->show();
  if (!view->pdfView->document()) {
    printLine({{"event", "unreadable"}});
  }
  if (!screenshot.isEmpty()) {
    screenshotWhenReady(view, view->pdfView, screenshot);
  }
  const int status = QApplication::exec();
  return status;
}
