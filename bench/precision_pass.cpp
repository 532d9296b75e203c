// Speed and memory of the combined Precision pass on long text documents, beside the floor
// of a plain qpdf read and write of the same file, PDFium's text extraction, and PDFium's
// text and character boxes of every page read page by page (what the bar styles need).
//
//   build/bench/velkano_bench --benchmark_filter=Precision
//
// Each document (500 and 2,000 pages, ~50 lines a page, one hit of the term per page, one
// embedded TrueType font, or Helvetica when DejaVu Sans is not installed) is built once with
// the test-support builder (support/long_documents.h). Counters: ms_per_page, ratio_to_qpdf (pass
// time over one qpdf read-and-write of the same file) and peak_rss_MB (the peak resident size of a
// child process that runs one pass alone, its VmHWM: child_peak_rss.h).

#include <benchmark/benchmark.h>

#include "child_peak_rss.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/redaction_style.h"
#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "region/region_redactor.h"
#include "support/long_documents.h"
#include "support/pdf_builder.h"

namespace {

using velkano::testing::PdfBuilder;

const char* const kTerm = velkano::testing::kLongDocumentTerm;

struct Inputs {
  velkano::testing::TempDir dir;
  std::map<int, std::filesystem::path> files;
  std::map<int, double> qpdfSeconds;  // one plain read-and-write, best of three

  const std::filesystem::path& file(int pages) {
    auto found = files.find(pages);
    if (found == files.end()) {
      found = files
                  .emplace(pages, dir.write("doc-" + std::to_string(pages) + ".pdf",
                                            velkano::testing::longTextDocument(pages)))
                  .first;
    }
    return found->second;
  }
  double qpdfRewrite(int pages) {
    auto found = qpdfSeconds.find(pages);
    if (found != qpdfSeconds.end()) {
      return found->second;
    }
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
      auto start = std::chrono::steady_clock::now();
      velkano::QPDFDocument document(file(pages));
      document.write(dir.path() / "qpdf-floor.pdf");
      best = std::min(
          best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return qpdfSeconds.emplace(pages, best).first->second;
  }
};

Inputs& inputs() {
  static Inputs shared;
  return shared;
}

std::map<std::int64_t, std::vector<std::string>> termOnEveryPage(int pages) {
  std::map<std::int64_t, std::vector<std::string>> terms;
  for (int p = 0; p < pages; ++p) {
    terms[p] = {kTerm};
  }
  return terms;
}

void runPass(const std::filesystem::path& in,
             const std::filesystem::path& out,
             int pages,
             velkano::TextRedactionStyle style) {
  auto result = velkano::RegionRedactor::redactCombined(in, out, termOnEveryPage(pages), {}, style,
                                                        velkano::BarTone::black,
                                                        velkano::ImageFillColor::black, false);
  if (result.requiresStrict || result.documentWrites != 1) {
    std::fprintf(stderr, "pass required Strict or wrote nothing\n");
    std::abort();
  }
}

// A child started by passPeakRSS runs one pass before main, writes its peak resident size
// beside the output and exits: the size is then the pass's own, not that of the benchmark
// process it came from.
[[maybe_unused]] const bool kChildRan = [] {
  const char* job = std::getenv("VELKANO_BENCH_PASS");
  if (job == nullptr) {
    return false;
  }
  const std::string text = job;  // "<pages> <style> <in> <out>"
  const std::size_t a = text.find(' '), b = text.find(' ', a + 1), c = text.find(' ', b + 1);
  const int pages = std::stoi(text.substr(0, a));
  const auto style =
      static_cast<velkano::TextRedactionStyle>(std::stoi(text.substr(a + 1, b - a - 1)));
  const std::filesystem::path out = text.substr(c + 1);
  runPass(text.substr(b + 1, c - b - 1), out, pages, style);
  velkano::bench::exitWithPeakRSS(out);
}();

// Peak resident size in MB of a fresh process that runs one pass; -1 when it fails.
double passPeakRSS(const std::filesystem::path& in,
                   const std::filesystem::path& out,
                   int pages,
                   velkano::TextRedactionStyle style) {
  const std::string job = std::to_string(pages) + " " + std::to_string(static_cast<int>(style)) +
                          " " + in.string() + " " + out.string();
  return velkano::bench::childPeakRSS("VELKANO_BENCH_PASS", job, out);
}

void BM_PrecisionCombinedPass(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const auto style = static_cast<velkano::TextRedactionStyle>(state.range(1));
  const std::filesystem::path& in = inputs().file(pages);
  const std::filesystem::path out = inputs().dir.path() / "pass-out.pdf";
  const double floor = inputs().qpdfRewrite(pages);
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    runPass(in, out, pages, style);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += seconds;
    state.SetIterationTime(seconds);
  }
  const double perRun = total / static_cast<double>(state.iterations());
  state.counters["ms_per_page"] = 1000 * perRun / pages;
  state.counters["ratio_to_qpdf"] = perRun / floor;
  state.counters["qpdf_rewrite_s"] = floor;
  state.counters["peak_rss_MB"] = passPeakRSS(in, out, pages, style);
  state.SetLabel(
      std::string(velkano::rawValue(style)) +
      (!velkano::testing::longDocumentsEmbedFont() ? ", Helvetica" : ", embedded TrueType"));
}

void BM_PrecisionQpdfRewrite(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::filesystem::path& in = inputs().file(pages);
  const std::filesystem::path out = inputs().dir.path() / "rewrite-out.pdf";
  for (auto _ : state) {
    velkano::QPDFDocument document(in);
    document.write(out);
  }
  // Wall time per 1,000 pages: milliseconds per page.
  state.counters["ms_per_page"] = benchmark::Counter(
      static_cast<double>(pages) / 1000.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PrecisionPdfiumText(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::filesystem::path& in = inputs().file(pages);
  if (!velkano::PDFiumVerifier::libraryError().empty()) {
    state.SkipWithError(velkano::PDFiumVerifier::libraryError().c_str());
    return;
  }
  for (auto _ : state) {
    auto texts = velkano::PDFiumVerifier::pageTexts(in);
    benchmark::DoNotOptimize(texts.data());
  }
  // Wall time per 1,000 pages: milliseconds per page.
  state.counters["ms_per_page"] = benchmark::Counter(
      static_cast<double>(pages) / 1000.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What the bar styles read: text and character boxes of every page, the document loaded
// once and one page held at a time.
void BM_PrecisionPdfiumPageVisit(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const std::filesystem::path& in = inputs().file(pages);
  if (!velkano::PDFiumVerifier::libraryError().empty()) {
    state.SkipWithError(velkano::PDFiumVerifier::libraryError().c_str());
    return;
  }
  std::vector<std::int64_t> all(static_cast<std::size_t>(pages));
  for (int p = 0; p < pages; ++p) {
    all[static_cast<std::size_t>(p)] = p;
  }
  for (auto _ : state) {
    std::size_t chars = 0;
    velkano::PDFiumVerifier::visitPages(
        in, all, [&](std::int64_t, const std::string&, const std::vector<velkano::PDFCharBox>& b) {
          chars += b.size();
        });
    benchmark::DoNotOptimize(chars);
  }
  // Wall time per 1,000 pages: milliseconds per page.
  state.counters["ms_per_page"] = benchmark::Counter(
      static_cast<double>(pages) / 1000.0,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

constexpr auto kRemove = static_cast<std::int64_t>(velkano::TextRedactionStyle::remove);
constexpr auto kBlackBar = static_cast<std::int64_t>(velkano::TextRedactionStyle::blackBar);

BENCHMARK(BM_PrecisionCombinedPass)
    ->Args({500, kRemove})
    ->Args({500, kBlackBar})
    ->Args({2000, kRemove})
    ->Args({2000, kBlackBar})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PrecisionQpdfRewrite)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PrecisionPdfiumText)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PrecisionPdfiumPageVisit)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
