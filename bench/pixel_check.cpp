// Speed and memory of the pixel guard: checkPixels over 50 scanned pages (300 dpi gray scans
// with a mode-3 text layer, a term on every page) and their Strict output (style remove, 200
// dpi), and ocrPlans on a 2,000-page text document with the term on every page.
//
//   build/bench/velkano_bench --benchmark_filter=PixelGuard
//
// Counters: ms_per_page (per checked page: two renders, the crops and the comparisons; per
// page of the document for ocrPlans), peak_rss_MB (the process's peak resident size during
// one checkPixels call, VmHWM after resetting it through /proc/self/clear_refs) and
// base_rss_MB (the resident size before that call).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pdf/pdfium_verifier.h"
#include "raster/pixel_guard.h"
#include "raster/strict_redactor.h"
#include "support/pdf_builder.h"
#include "support/scanned_pages.h"

namespace {

using velkano::PixelGuard;

constexpr int kScannedPages = 50;
constexpr int kTextPages = 2000;
constexpr int kLinesPerPage = 30;
const char* const kTerm = "Confidential";

std::string scannedLine(int page, int line) {
  std::string text = "Line " + std::to_string(line) + " of page " + std::to_string(page) +
                     " the quick brown fox jumps";
  if (line == 10) {
    text += std::string(" ") + kTerm + " figures";
  }
  return text;
}

std::string scannedDocument() {
  std::vector<velkano::testing::ScannedPage> pages;
  for (int p = 0; p < kScannedPages; ++p) {
    velkano::testing::ScannedPage page;
    for (int line = 0; line < kLinesPerPage; ++line) {
      page.lines.push_back(scannedLine(p, line));
    }
    page.seed = static_cast<unsigned>(p + 1);
    pages.push_back(page);
  }
  return velkano::testing::scannedDocument(pages);
}

std::string textDocument() {
  std::vector<velkano::testing::SimplePage> pages;
  for (int p = 0; p < kTextPages; ++p) {
    std::string content = "BT /F1 9 Tf 11 TL 54 760 Td\n";
    for (int line = 0; line < 50; ++line) {
      std::string text = "Line " + std::to_string(line) + " of page " + std::to_string(p) +
                         ": the quick brown fox jumps over the lazy dog";
      if (line == 20) {
        text += std::string(" ") + kTerm + " figures";
      }
      content += "(" + text + ") Tj T*\n";
    }
    pages.push_back(velkano::testing::SimplePage{content + "ET\n"});
  }
  return velkano::testing::simpleDocument(pages);
}

PixelGuard::TermsByPage termOnEveryPage(int pages) {
  PixelGuard::TermsByPage terms;
  for (int p = 0; p < pages; ++p) {
    terms[p] = {kTerm};
  }
  return terms;
}

struct Fixtures {
  velkano::testing::TempDir dir;
  std::filesystem::path scanned;
  std::filesystem::path strict;
  std::filesystem::path text;
  std::vector<velkano::OCRPixelPlan> plans;

  void buildScanned() {
    if (!scanned.empty()) {
      return;
    }
    scanned = dir.write("scanned.pdf", scannedDocument());
    plans = PixelGuard::ocrPlans(scanned, termOnEveryPage(kScannedPages));
    strict = dir.path() / "strict.pdf";
    velkano::StrictRedactor::redactCombined(scanned, strict, termOnEveryPage(kScannedPages), {},
                                            velkano::TextRedactionStyle::remove,
                                            velkano::BarTone::black, false);
  }
  void buildText() {
    if (text.empty()) {
      text = dir.write("text.pdf", textDocument());
    }
  }
};

Fixtures& fixtures() {
  static Fixtures shared;
  return shared;
}

using velkano::bench::resetPeakRSS;
using velkano::bench::statusKB;

void BM_PixelGuardCheckPixels(benchmark::State& state) {
  if (!velkano::PDFiumVerifier::libraryError().empty()) {
    state.SkipWithError(velkano::PDFiumVerifier::libraryError().c_str());
    return;
  }
  Fixtures& f = fixtures();
  f.buildScanned();
  if (f.plans.size() != kScannedPages) {
    state.SkipWithError("the scanned pages gave no plan each");
    return;
  }
  double total = 0;
  long base = -1;
  long peak = -1;
  for (auto _ : state) {
    base = statusKB("VmRSS:");
    const bool reset = resetPeakRSS();
    auto start = std::chrono::steady_clock::now();
    std::vector<velkano::PixelCheck> checks = PixelGuard::checkPixels(
        f.scanned, f.strict, f.plans, velkano::TextRedactionStyle::remove, {});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak = reset ? statusKB("VmHWM:") : -1;
    for (const velkano::PixelCheck& c : checks) {
      if (c.isUncertain()) {
        state.SkipWithError(("a check failed: " + c.detail).c_str());
        return;
      }
    }
    total += seconds;
    state.SetIterationTime(seconds);
  }
  const double perRun = total / static_cast<double>(state.iterations());
  state.counters["ms_per_page"] = 1000 * perRun / kScannedPages;
  state.counters["peak_rss_MB"] = peak > 0 ? static_cast<double>(peak) / 1024.0 : -1;
  state.counters["base_rss_MB"] = base > 0 ? static_cast<double>(base) / 1024.0 : -1;
  state.SetLabel("scale 2, remove");
}

void BM_PixelGuardOcrPlans(benchmark::State& state) {
  Fixtures& f = fixtures();
  f.buildText();
  const PixelGuard::TermsByPage terms = termOnEveryPage(kTextPages);
  for (auto _ : state) {
    std::vector<velkano::OCRPixelPlan> plans = PixelGuard::ocrPlans(f.text, terms);
    if (!plans.empty()) {
      state.SkipWithError("a text page was planned");
      return;
    }
  }
  // Wall time per 1,000 pages: milliseconds per page.
  state.counters["ms_per_page"] = benchmark::Counter(
      static_cast<double>(kTextPages) / 1000.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_PixelGuardCheckPixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PixelGuardOcrPlans)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
