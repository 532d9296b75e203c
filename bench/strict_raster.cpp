// Speed and memory of the Strict rasterizer: every page a target, rendered at 200 dpi with
// PDFium, the term's lines painted as bars, deflated into the image spool and written back
// in place by qpdf.
//
//   build/bench/velkano_bench --benchmark_filter=Strict
//
// Documents (test-support builders): the 500- and 2,000-page text documents of the Precision
// benchmark (support/long_documents.h, the term once on every page), and 50 noisy 300-dpi
// gray scans under an invisible text layer (support/scanned_pages.h, the term in every
// page's layer). One run per case. Counters: render_ms, paint_ms, encode_ms, write_ms and
// total_ms per page (StrictRedactor::StageTimes), KB_per_page of the output, and
// peak_rss_MB, the peak resident size of a child process that runs the case alone
// (child_peak_rss.h).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_peak_rss.h"
#include "raster/strict_redactor.h"
#include "support/long_documents.h"
#include "support/pdf_builder.h"

namespace {

constexpr int kScanPages = velkano::testing::kBenchmarkScanPages;
constexpr const char* kJobVariable = "VELKANO_BENCH_STRICT";

// 0 for the scans, else the page count of a text document.
std::string buildInput(int pages) {
  if (pages > 0) {
    return velkano::testing::longTextDocument(pages);
  }
  return velkano::testing::benchmarkScans();
}

int pageCount(int pages) {
  return pages > 0 ? pages : kScanPages;
}

struct Inputs {
  velkano::testing::TempDir dir;
  std::map<int, std::filesystem::path> files;

  const std::filesystem::path& file(int pages) {
    auto found = files.find(pages);
    if (found == files.end()) {
      found = files
                  .emplace(pages,
                           dir.write("strict-" + std::to_string(pages) + ".pdf", buildInput(pages)))
                  .first;
    }
    return found->second;
  }
};

Inputs& inputs() {
  static Inputs shared;
  return shared;
}

velkano::RedactionResult runStrict(const std::filesystem::path& in,
                                   const std::filesystem::path& out,
                                   int pages,
                                   velkano::StrictRedactor::StageTimes& times) {
  velkano::StrictRedactor::Plan plan;
  for (int p = 0; p < pageCount(pages); ++p) {
    plan.terms[p] = {velkano::testing::kLongDocumentTerm};
  }
  return velkano::StrictRedactor::rasterizePages(
      in, out, plan, velkano::TextRedactionStyle::blackBar, velkano::BarTone::black, false,
      velkano::StrictRedactor::kDefaultDPI, &times);
}

// A child started by BM_StrictRaster runs one case before main: "<pages> <in> <out>".
[[maybe_unused]] const bool kChildRan = [] {
  const char* job = std::getenv(kJobVariable);
  if (job == nullptr) {
    return false;
  }
  const std::string text = job;
  const std::size_t a = text.find(' '), b = text.find(' ', a + 1);
  const std::filesystem::path out = text.substr(b + 1);
  velkano::StrictRedactor::StageTimes times;
  try {
    runStrict(text.substr(a + 1, b - a - 1), out, std::stoi(text.substr(0, a)), times);
  } catch (const velkano::RedactionError&) {
    std::_Exit(1);
  }
  velkano::bench::exitWithPeakRSS(out);
}();

void BM_StrictRaster(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::filesystem::path& in = inputs().file(pages);
  const std::filesystem::path out = inputs().dir.path() / "strict-out.pdf";
  velkano::StrictRedactor::StageTimes times;
  velkano::RedactionResult result;
  for (auto _ : state) {
    times = {};
    try {
      result = runStrict(in, out, pages, times);
    } catch (const velkano::RedactionError& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  const double perPage = 1000.0 / pageCount(pages);
  state.counters["render_ms"] = times.render * perPage;
  state.counters["paint_ms"] = times.paint * perPage;
  state.counters["encode_ms"] = times.encode * perPage;
  state.counters["write_ms"] = times.write * perPage;
  state.counters["total_ms"] = result.elapsed * perPage;
  state.counters["KB_per_page"] =
      static_cast<double>(result.outputBytes) / 1024.0 / pageCount(pages);
  state.counters["input_MB"] = static_cast<double>(result.inputBytes) / (1024.0 * 1024.0);
  const std::string job = std::to_string(pages) + " " + in.string() + " " + out.string();
  state.counters["peak_rss_MB"] = velkano::bench::childPeakRSS(kJobVariable, job, out);
  state.SetLabel(pages > 0 ? "text pages, bars" : "300-dpi gray scans, bars");
}

BENCHMARK(BM_StrictRaster)
    ->ArgName("pages")
    ->Arg(500)
    ->Arg(2000)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
