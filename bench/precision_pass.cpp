// Speed and memory of the combined Precision pass on long text documents, beside the floor
// of a plain qpdf read and write of the same file, PDFium's text extraction, and PDFium's
// text and character boxes of every page read page by page (what the bar styles need).
//
//   build/bench/velkano_bench --benchmark_filter=Precision
//
// Each document (500 and 2,000 pages, ~50 lines a page, one hit of kLongDocumentTerm per
// page, one embedded TrueType font, or Helvetica when DejaVu Sans is not installed) is built
// once with the test-support builder (support/long_documents.h). The pass runs with 1, 10
// and 100 terms on every page: that one, then terms found nowhere. The peer rows run
// bench/pymupdf_redact.py (bench/pymupdf_peer.h; Debian's python3-fitz: search, add_redact_annot,
// apply_redactions without touching images, save) on the same file with the same terms;
// without the package they are skipped with a message. Counters: terms, ms_per_page,
// ratio_to_qpdf (pass time over one qpdf read-and-write of the same file), over_peer (our
// time over the peer's, when it ran) and peak_rss_MB (the peak resident size of a child
// process that runs one pass alone, its VmHWM: child_peak_rss.h).

#include <benchmark/benchmark.h>

#include "child_peak_rss.h"
#include "pymupdf_peer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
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

// `count` terms: the one that hits once a page, then names and numbers found nowhere.
std::vector<std::string> termList(int count) {
  std::vector<std::string> terms{kTerm};
  for (int i = 1; i < count; ++i) {
    terms.push_back((i % 2 == 0 ? "Account 40-" : "Ms Quill-") + std::to_string(1000 + i));
  }
  return terms;
}

std::map<std::int64_t, std::vector<std::string>> termsOnEveryPage(int pages, int count) {
  std::map<std::int64_t, std::vector<std::string>> terms;
  const std::vector<std::string> list = termList(count);
  for (int p = 0; p < pages; ++p) {
    terms[p] = list;
  }
  return terms;
}

void runPass(const std::filesystem::path& in,
             const std::filesystem::path& out,
             int pages,
             int termCount,
             velkano::TextRedactionStyle style) {
  auto result = velkano::RegionRedactor::redactCombined(in, out, termsOnEveryPage(pages, termCount),
                                                        {}, style, velkano::BarTone::black,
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
  const std::string text = job;  // "<pages> <terms> <style> <in> <out>"
  const std::size_t t = text.find(' '), a = text.find(' ', t + 1), b = text.find(' ', a + 1),
                    c = text.find(' ', b + 1);
  const int pages = std::stoi(text.substr(0, t));
  const int termCount = std::stoi(text.substr(t + 1, a - t - 1));
  const auto style =
      static_cast<velkano::TextRedactionStyle>(std::stoi(text.substr(a + 1, b - a - 1)));
  const std::filesystem::path out = text.substr(c + 1);
  runPass(text.substr(b + 1, c - b - 1), out, pages, termCount, style);
  velkano::bench::exitWithPeakRSS(out);
}();

// Peak resident size in MB of a fresh process that runs one pass; -1 when it fails.
double passPeakRSS(const std::filesystem::path& in,
                   const std::filesystem::path& out,
                   int pages,
                   int termCount,
                   velkano::TextRedactionStyle style) {
  const std::string job = std::to_string(pages) + " " + std::to_string(termCount) + " " +
                          std::to_string(static_cast<int>(style)) + " " + in.string() + " " +
                          out.string();
  return velkano::bench::childPeakRSS("VELKANO_BENCH_PASS", job, out);
}

// The peer, PyMuPDF (bench/pymupdf_peer.h), on the same file with the same terms: its own
// seconds, or absent when python3 or its fitz module is missing or the run fails.
std::optional<double> peerSeconds(int pages, int termCount, velkano::TextRedactionStyle style) {
  static std::map<std::tuple<int, int, int>, std::optional<double>> cache;
  const auto key = std::make_tuple(pages, termCount, static_cast<int>(style));
  if (auto found = cache.find(key); found != cache.end()) {
    return found->second;
  }
  Inputs& shared = inputs();
  return cache
      .emplace(key, velkano::bench::peerSeconds(shared.file(pages), termList(termCount), style,
                                                shared.dir.path()))
      .first->second;
}

using velkano::bench::kPeerMissing;

// Arguments: pages, style, terms per page.
void BM_PrecisionCombinedPass(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const auto style = static_cast<velkano::TextRedactionStyle>(state.range(1));
  const int termCount = static_cast<int>(state.range(2));
  const std::filesystem::path& in = inputs().file(pages);
  const std::filesystem::path out = inputs().dir.path() / "pass-out.pdf";
  const double floor = inputs().qpdfRewrite(pages);
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    runPass(in, out, pages, termCount, style);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += seconds;
    state.SetIterationTime(seconds);
  }
  const double perRun = total / static_cast<double>(state.iterations());
  state.counters["terms"] = termCount;
  state.counters["ms_per_page"] = 1000 * perRun / pages;
  state.counters["ratio_to_qpdf"] = perRun / floor;
  state.counters["qpdf_rewrite_s"] = floor;
  if (std::optional<double> peer = peerSeconds(pages, termCount, style)) {
    state.counters["over_peer"] = perRun / *peer;
  }
  state.counters["peak_rss_MB"] = passPeakRSS(in, out, pages, termCount, style);
  state.SetLabel(
      std::string(velkano::rawValue(style)) +
      (!velkano::testing::longDocumentsEmbedFont() ? ", Helvetica" : ", embedded TrueType"));
}

// The same arguments, PyMuPDF doing the work (one run: it is slow on long lists).
void BM_PrecisionPeerPyMuPDF(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const auto style = static_cast<velkano::TextRedactionStyle>(state.range(1));
  const int termCount = static_cast<int>(state.range(2));
  const std::optional<double> seconds = peerSeconds(pages, termCount, style);
  if (!seconds) {
    state.SkipWithError(kPeerMissing);
    return;
  }
  for (auto _ : state) {
    state.SetIterationTime(*seconds);
  }
  state.counters["terms"] = termCount;
  state.counters["ms_per_page"] = 1000 * *seconds / pages;
  state.counters["ratio_to_qpdf"] = *seconds / inputs().qpdfRewrite(pages);
  state.SetLabel(std::string(velkano::rawValue(style)) + ", PyMuPDF");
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

// Pages, style, terms per page (one hits once a page, the rest are found nowhere).
void passArguments(benchmark::internal::Benchmark* b) {
  for (std::int64_t terms : {1, 10, 100}) {
    b->Args({500, kRemove, terms});
    b->Args({500, kBlackBar, terms});
  }
  b->Args({2000, kRemove, 1});
  b->Args({2000, kBlackBar, 1});
}

BENCHMARK(BM_PrecisionCombinedPass)
    ->Apply(passArguments)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PrecisionPeerPyMuPDF)
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (std::int64_t terms : {1, 10, 100}) {
        b->Args({500, kRemove, terms});
        b->Args({500, kBlackBar, terms});
      }
    })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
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
