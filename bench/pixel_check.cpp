// Speed and memory of the pixel guard: checkPixels over the 50 scans of the Strict benchmark
// (support/long_documents.h: 300-dpi gray scans under a mode-3 text layer, the term on every
// page) against their Strict output (style remove, 200 dpi), and ocrPlans on the 2,000-page
// text document with the term on every page.
//
//   build/bench/velkano_bench --benchmark_filter=PixelGuard
//
// Counters: ms_per_page (per checked page: two renders, the crops and the comparisons; per
// page of the document for ocrPlans) and peak_rss_MB, the peak resident size of a child
// process that runs checkPixels alone on the same plans (child_peak_rss.h).

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "child_peak_rss.h"
#include "pdf/pdfium_verifier.h"
#include "raster/pixel_guard.h"
#include "raster/strict_redactor.h"
#include "support/long_documents.h"
#include "support/pdf_builder.h"

namespace {

using velkano::OCRPixelPlan;
using velkano::PixelGuard;

constexpr int kTextPages = 2000;
constexpr const char* kJobVariable = "VELKANO_BENCH_PIXEL_CHECK";

PixelGuard::TermsByPage termOnEveryPage(int pages) {
  PixelGuard::TermsByPage terms;
  for (int p = 0; p < pages; ++p) {
    terms[p] = {velkano::testing::kLongDocumentTerm};
  }
  return terms;
}

std::string text(double value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The child's job: input and output on the first two lines, then one line per box
// ("page x y width height"); a plan's boxes are consecutive lines of its page.
std::string job(const std::filesystem::path& in,
                const std::filesystem::path& out,
                const std::vector<OCRPixelPlan>& plans) {
  std::string lines = in.string() + "\n" + out.string() + "\n";
  for (const OCRPixelPlan& plan : plans) {
    for (const velkano::Rect& r : plan.runs) {
      lines += std::to_string(plan.pageIndex) + " " + text(r.x) + " " + text(r.y) + " " +
               text(r.width) + " " + text(r.height) + "\n";
    }
  }
  return lines;
}

// A child started by BM_PixelGuardCheckPixels runs checkPixels alone before main and leaves
// its peak beside the output.
[[maybe_unused]] const bool kChildRan = [] {
  const char* variable = std::getenv(kJobVariable);
  if (variable == nullptr) {
    return false;
  }
  std::istringstream lines(variable);
  std::string in, out;
  std::getline(lines, in);
  std::getline(lines, out);
  std::vector<OCRPixelPlan> plans;
  std::int64_t page = 0;
  velkano::Rect r;
  while (lines >> page >> r.x >> r.y >> r.width >> r.height) {
    if (plans.empty() || plans.back().pageIndex != page) {
      plans.push_back(OCRPixelPlan{page, {}, true, true});
    }
    plans.back().runs.push_back(r);
  }
  std::vector<velkano::PixelCheck> checks =
      PixelGuard::checkPixels(in, out, plans, velkano::TextRedactionStyle::remove, {});
  if (checks.size() != plans.size()) {
    std::_Exit(1);
  }
  velkano::bench::exitWithPeakRSS(out);
}();

struct Fixtures {
  velkano::testing::TempDir dir;
  std::filesystem::path scans;
  std::filesystem::path strict;
  std::filesystem::path text;
  std::vector<OCRPixelPlan> plans;

  void buildScans() {
    if (!scans.empty()) {
      return;
    }
    scans = dir.write("scans.pdf", velkano::testing::benchmarkScans());
    const PixelGuard::TermsByPage terms = termOnEveryPage(velkano::testing::kBenchmarkScanPages);
    plans = PixelGuard::ocrPlans(scans, terms);
    strict = dir.path() / "strict.pdf";
    velkano::StrictRedactor::redactCombined(scans, strict, terms, {},
                                            velkano::TextRedactionStyle::remove,
                                            velkano::BarTone::black, false);
  }
  void buildText() {
    if (text.empty()) {
      text = dir.write("text.pdf", velkano::testing::longTextDocument(kTextPages));
    }
  }
};

Fixtures& fixtures() {
  static Fixtures shared;
  return shared;
}

void BM_PixelGuardCheckPixels(benchmark::State& state) {
  if (!velkano::PDFiumVerifier::libraryError().empty()) {
    state.SkipWithError(velkano::PDFiumVerifier::libraryError().c_str());
    return;
  }
  Fixtures& f = fixtures();
  try {
    f.buildScans();
  } catch (const velkano::RedactionError& error) {
    state.SkipWithError(error.what());
    return;
  }
  if (f.plans.size() != velkano::testing::kBenchmarkScanPages) {
    state.SkipWithError("the scans did not give one plan a page");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::vector<velkano::PixelCheck> checks = PixelGuard::checkPixels(
        f.scans, f.strict, f.plans, velkano::TextRedactionStyle::remove, {});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
  state.counters["ms_per_page"] = 1000 * perRun / static_cast<double>(f.plans.size());
  state.counters["peak_rss_MB"] =
      velkano::bench::childPeakRSS(kJobVariable, job(f.scans, f.strict, f.plans), f.strict);
  state.SetLabel("scale 2, remove");
}

void BM_PixelGuardOcrPlans(benchmark::State& state) {
  Fixtures& f = fixtures();
  f.buildText();
  const PixelGuard::TermsByPage terms = termOnEveryPage(kTextPages);
  for (auto _ : state) {
    std::vector<OCRPixelPlan> plans = PixelGuard::ocrPlans(f.text, terms);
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
