// What PDFium alone costs for the reads an export cannot do without, per page, on the
// documents of bench/export_run.cpp: the page texts of the input (hits, support analysis) and
// of the written output (the verification), each loaded once as a run loads them, and one
// draw of every scanned page (the pixel checks and the Strict rasterizer each need at least
// one). Set beside ExportRun's pass_ms_per_page, they bound from below what the whole export
// can cost.
//
//   build/bench/velkano_bench --benchmark_filter=ExportFloor
//
// Documents (first argument) as in ExportRun: -1 the 60-page LibreOffice minutes, 500 and
// 2,000 the long text documents, -2 the 20 scans. Reads (second argument): 0 the input's page
// texts, 1 the page texts of the pass's output (RegionRedactor::redactCombined with the
// export's terms, style remove), 2 one draw of every input page at the pixel check's scale,
// 3 one draw at the Strict rasterizer's resolution.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "export_documents.h"
#include "pdf/pdfium_renderer.h"
#include "pdf/pdfium_verifier.h"
#include "platform/rgba_canvas.h"
#include "raster/media_boxes.h"
#include "raster/pixel_guard.h"
#include "raster/strict_redactor.h"
#include "record/term_hits.h"
#include "region/region_redactor.h"

namespace {

using velkano::PDFiumVerifier;

using velkano::bench::ExportDocuments;
using velkano::bench::kMinutes;
using velkano::bench::kScans;

// The pass's output for the export's terms on every page, written once.
const std::filesystem::path& passOutput(int document) {
  static std::map<int, std::filesystem::path> outputs;
  if (auto found = outputs.find(document); found != outputs.end()) {
    return found->second;
  }
  const std::filesystem::path& in = ExportDocuments::shared().get(document);
  velkano::TermHits::TermMap byPage;
  for (int p = 0; p < velkano::bench::pageCount(document); ++p) {
    byPage[p] = velkano::bench::termsOf(document);
  }
  const std::filesystem::path out =
      ExportDocuments::shared().folder() / ("floor-" + std::to_string(document) + ".pdf");
  velkano::RegionRedactor::redactCombined(in, out, byPage, {}, velkano::TextRedactionStyle::remove,
                                          velkano::BarTone::black, velkano::ImageFillColor::black,
                                          false);
  return outputs.emplace(document, out).first->second;
}

// One draw of every page of `file` at `scale` pixels per point, the document loaded once.
std::size_t drawEveryPage(const std::filesystem::path& file, double scale) {
  const velkano::MediaBoxes media(file);
  std::vector<velkano::PDFiumPageRequest> requests;
  for (std::int64_t p = 0; p < PDFiumVerifier::pageCount(file); ++p) {
    const std::optional<velkano::Rect> box = media.of(p);
    if (!box) {
      continue;
    }
    const std::optional<velkano::PixelSize> size = velkano::RgbaCanvas::scaledSize(
        box->width, box->height, scale, velkano::PixelRounding::halfAwayFromZero);
    if (!size) {
      continue;
    }
    velkano::PDFiumPageRequest request;
    request.pageIndex = p;
    request.render = velkano::PDFiumRenderSpec{*box, scale, *size};
    requests.push_back(request);
  }
  std::size_t drawn = 0;
  velkano::PDFiumRenderer::visitPages(file, requests, [&](velkano::PDFiumPageContent& page) {
    drawn += page.canvas.empty() ? 0 : 1;
  });
  return drawn;
}

void BM_ExportFloor(benchmark::State& state) {
  if (!PDFiumVerifier::libraryError().empty()) {
    state.SkipWithError(PDFiumVerifier::libraryError().c_str());
    return;
  }
  const int document = static_cast<int>(state.range(0));
  const int read = static_cast<int>(state.range(1));
  const std::filesystem::path& file =
      read == 1 ? passOutput(document) : ExportDocuments::shared().get(document);
  const std::int64_t pages = PDFiumVerifier::pageCount(file);
  for (auto _ : state) {
    if (read <= 1) {
      auto texts = PDFiumVerifier::pageTexts(file);
      benchmark::DoNotOptimize(texts.data());
    } else {
      const double scale = read == 2 ? velkano::PixelGuard::defaultScale
                                     : velkano::StrictRedactor::kDefaultDPI / 72.0;
      benchmark::DoNotOptimize(drawEveryPage(file, scale));
    }
  }
  state.counters["ms_per_page"] = benchmark::Counter(
      static_cast<double>(pages) / 1000.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  static const char* const kReads[] = {"input page texts", "output page texts",
                                       "one draw at the check scale", "one draw at Strict dpi"};
  state.SetLabel(kReads[read]);
}

BENCHMARK(BM_ExportFloor)
    ->Args({kMinutes, 0})
    ->Args({kMinutes, 1})
    ->Args({500, 0})
    ->Args({500, 1})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Args({kScans, 2})
    ->Args({kScans, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
