// Speed and memory of the output check of a combined run (CombinedPipeline::verifyOutput)
// beside PDFium's plain text extraction of the same output.
//
//   build/bench/velkano_bench --benchmark_filter=OutputCheck
//
// The inputs are the long documents of the Precision benchmark (500 and 2,000 pages, the
// term once a page); each is redacted once by the combined pass with the term on every page
// and a region on every tenth page, and the check then re-reads that output. The run already
// holds the input's page texts and geometries, so they are read before the timing starts.
// Counters: ms_per_page, ratio_to_text (check time over the time of pageTexts of the same
// output, run beside each check), peak_rss_MB (the process's VmHWM after resetting it to the
// current size just before the check) and base_rss_MB (the resident size at that moment).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "model/region_selection.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/combined_pipeline.h"
#include "region/region_redactor.h"
#include "support/pdf_builder.h"

namespace {

using velkano::CombinedPipeline;
using velkano::PDFiumVerifier;

struct Case {
  std::filesystem::path input;
  std::filesystem::path output;
  std::vector<std::string> inputTexts;
  std::vector<velkano::PDFPageGeometry> inputGeometries;
  velkano::TermHits::TermMap terms;
  std::vector<velkano::RegionSelection> selections;
  std::vector<std::int64_t> targets;
};

struct Cases {
  velkano::testing::TempDir dir;
  std::map<int, Case> byPages;

  const Case& get(int pages) {
    auto found = byPages.find(pages);
    if (found != byPages.end()) {
      return found->second;
    }
    Case c;
    const std::string name = "doc-" + std::to_string(pages);
    c.input = dir.write(name + ".pdf", velkano::bench::longTextDocument(pages));
    c.output = dir.path() / (name + "-redacted.pdf");
    for (int p = 0; p < pages; ++p) {
      c.terms[p] = {velkano::bench::kLongDocumentTerm};
      c.targets.push_back(p);
      if (p % 10 == 0) {
        // Across lines 29 and 30, away from the term's line.
        c.selections.push_back(velkano::RegionSelection::rectangle(
            p, velkano::Point{0.05, 0.44}, velkano::Point{0.95, 0.46}, std::nullopt, true, false));
      }
    }
    velkano::RegionRedactor::redactCombined(
        c.input, c.output, c.terms, c.selections, velkano::TextRedactionStyle::remove,
        velkano::BarTone::black, velkano::ImageFillColor::black, false);
    c.inputTexts = PDFiumVerifier::pageTexts(c.input);
    c.inputGeometries = PDFiumVerifier::pageGeometries(c.input);
    return byPages.emplace(pages, std::move(c)).first->second;
  }
};

Cases& cases() {
  static Cases shared;
  return shared;
}

void BM_OutputCheckVerifyOutput(benchmark::State& state) {
  if (!PDFiumVerifier::libraryError().empty()) {
    state.SkipWithError(PDFiumVerifier::libraryError().c_str());
    return;
  }
  const int pages = static_cast<int>(state.range(0));
  const Case& c = cases().get(pages);
  if (!std::filesystem::exists(c.output)) {
    state.SkipWithError("the combined pass wrote no output");
    return;
  }
  double total = 0;
  double textTotal = 0;
  long base = -1;
  long peak = -1;
  for (auto _ : state) {
    // The floor, timed beside each check so that both meet the same machine load.
    const auto textStart = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PDFiumVerifier::pageTexts(c.output).size());
    textTotal +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - textStart).count();

    base = velkano::bench::statusKB("VmRSS:");
    const bool reset = velkano::bench::resetPeakRSS();
    const auto start = std::chrono::steady_clock::now();
    const velkano::OutputVerification result = CombinedPipeline::verifyOutput(
        c.output, c.inputTexts, c.inputGeometries, pages, c.terms, c.selections, c.targets);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak = reset ? velkano::bench::statusKB("VmHWM:") : -1;
    if (!result.proven()) {
      state.SkipWithError("the output was not proven");
      return;
    }
    total += seconds;
    state.SetIterationTime(seconds);
  }
  const double perRun = total / static_cast<double>(state.iterations());
  state.counters["ms_per_page"] = 1000 * perRun / pages;
  state.counters["ratio_to_text"] = total / textTotal;
  state.counters["text_ms_per_page"] =
      1000 * textTotal / static_cast<double>(state.iterations()) / pages;
  state.counters["peak_rss_MB"] = peak > 0 ? static_cast<double>(peak) / 1024.0 : -1;
  state.counters["base_rss_MB"] = base > 0 ? static_cast<double>(base) / 1024.0 : -1;
  state.SetLabel(std::to_string(c.selections.size()) + " regions");
}

void BM_OutputCheckPageTexts(benchmark::State& state) {
  if (!PDFiumVerifier::libraryError().empty()) {
    state.SkipWithError(PDFiumVerifier::libraryError().c_str());
    return;
  }
  const int pages = static_cast<int>(state.range(0));
  const Case& c = cases().get(pages);
  for (auto _ : state) {
    auto texts = PDFiumVerifier::pageTexts(c.output);
    benchmark::DoNotOptimize(texts.data());
  }
  // Wall time per 1,000 pages: milliseconds per page.
  state.counters["ms_per_page"] = benchmark::Counter(
      static_cast<double>(pages) / 1000.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_OutputCheckVerifyOutput)
    ->Arg(500)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OutputCheckPageTexts)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
