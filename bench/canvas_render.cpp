// The canvas's rendering: a page at 100 % (pixel ratio 1 and 2) and a 1024-px tile at 800 %
// straight through DisplayDocument, and an offscreen page view scrolled a screen at a time
// (time to each new page's bitmap, cache bytes, peak resident size of this process).
// Document: 60 Letter pages of 50 text lines, each with a 400 x 300 RGB image, every fifth
// page turned 90 degrees and every seventh 180.
#include <chrono>
#include <memory>
#include <string>

#include <QApplication>
#include <QScrollBar>
#include <QThread>

#include <benchmark/benchmark.h>

#include "canvas/page_mapping.h"
#include "canvas/page_view.h"
#include "canvas/shown_document.h"
#include "child_peak_rss.h"
#include "platform/rgba_canvas.h"
#include "qt_application.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

constexpr int kPages = 60;

std::string canvasDocument() {
  testing::PdfBuilder b;
  std::string pixels;
  pixels.reserve(400 * 300 * 3);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      pixels += static_cast<char>(x * 255 / 400);
      pixels += static_cast<char>(y * 255 / 300);
      pixels += static_cast<char>((x ^ y) & 0xFF);
    }
  }
  const int image = b.addStream(
      "/Type /XObject /Subtype /Image /Width 400 /Height 300 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8",
      pixels);
  std::vector<testing::SimplePage> pages;
  for (int p = 0; p < kPages; ++p) {
    std::string content = "q 240 0 0 180 320 560 cm /Im1 Do Q\nBT /F1 9 Tf 50 740 Td 11 TL\n";
    for (int line = 0; line < 50; ++line) {
      content += "(Page " + std::to_string(p + 1) + " line " + std::to_string(line + 1) +
                 ": the quick brown fox jumps over the lazy dog again and again.) Tj T*\n";
    }
    content += "ET\n";
    testing::SimplePage page;
    page.content = content;
    page.resources =
        "<< /Font << /F1 " +
        std::to_string(b.add(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")) +
        " 0 R >> /XObject << /Im1 " + testing::PdfBuilder::ref(image) + " >> >>";
    if (p % 5 == 4) {
      page.extra = " /Rotate 90";
    } else if (p % 7 == 6) {
      page.extra = " /Rotate 180";
    }
    pages.push_back(page);
  }
  return testing::buildSimpleDocument(b, pages);
}

struct Fixture {
  testing::TempDir dir;
  std::filesystem::path file;
  std::shared_ptr<const ShownDocument> document;
  Fixture()
      : file(dir.write("canvas.pdf", canvasDocument())), document(ShownDocument::open(file)) {}
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

using bench::application;

// One whole page at 100 % and the given pixel ratio, page after page (time = one page).
void BM_CanvasPage(benchmark::State& state) {
  Fixture& f = fixture();
  const double ratio = static_cast<double>(state.range(0));
  RgbaCanvas canvas;
  std::int64_t page = 0;
  for (auto _ : state) {
    const PageGeometry& g = f.document->pages[static_cast<std::size_t>(page)];
    const Point size = PageMapping::displaySize(g);
    const Rect shown{0, 0, std::ceil(size.x * ratio), std::ceil(size.y * ratio)};
    canvas.reset(static_cast<int>(shown.width), static_cast<int>(shown.height));
    const bool ok = f.document->pdf->render(page, g.media, PageMapping::pageToView(g, shown),
                                            Rect::null(), canvas);
    benchmark::DoNotOptimize(ok);
    page = (page + 1) % kPages;
  }
}
BENCHMARK(BM_CanvasPage)->ArgName("ratio")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One 1024 x 1024 tile from the middle of a page at 800 %.
void BM_CanvasTile800(benchmark::State& state) {
  Fixture& f = fixture();
  RgbaCanvas canvas;
  std::int64_t page = 0;
  for (auto _ : state) {
    const PageGeometry& g = f.document->pages[static_cast<std::size_t>(page)];
    const Point size = PageMapping::displaySize(g);
    const Rect shown{-2048, -3072, size.x * 8, size.y * 8};
    canvas.reset(1024, 1024);
    const bool ok = f.document->pdf->render(page, g.media, PageMapping::pageToView(g, shown),
                                            Rect::null(), canvas);
    benchmark::DoNotOptimize(ok);
    page = (page + 1) % kPages;
  }
}
BENCHMARK(BM_CanvasTile800)->Unit(benchmark::kMillisecond);

// An 800 x 1000 page view at 100 %, ratio 1, scrolled down a screen at a time through the
// document: the time from each scroll to the bitmaps of the pages it brought into view.
void BM_PageViewScroll(benchmark::State& state) {
  application();
  Fixture& f = fixture();
  double worstMs = 0;
  double totalMs = 0;
  int screens = 0;
  std::size_t cacheBytes = 0;
  for (auto _ : state) {
    PageView view;
    view.resize(800, 1000);
    view.show();
    view.setScaleFactor(1);
    view.setDocument(ShownDocument::open(f.file));
    auto waitReady = [&] {
      const auto start = std::chrono::steady_clock::now();
      while (!view.visiblePagesReady()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
      }
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
          .count();
    };
    waitReady();
    QScrollBar* bar = view.verticalScrollBar();
    while (bar->value() < bar->maximum()) {
      bar->setValue(bar->value() + bar->pageStep());
      const double ms = waitReady();
      worstMs = std::max(worstMs, ms);
      totalMs += ms;
      ++screens;
    }
    cacheBytes = view.cacheBytes();
  }
  state.counters["screens"] = screens;
  state.counters["mean_ms_to_bitmaps"] = screens > 0 ? totalMs / screens : 0;
  state.counters["worst_ms_to_bitmaps"] = worstMs;
  state.counters["cache_MiB"] = static_cast<double>(cacheBytes) / (1 << 20);
  state.counters["peak_rss_MiB"] = static_cast<double>(bench::peakResidentKB()) / 1024;
}
BENCHMARK(BM_PageViewScroll)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace velkano
