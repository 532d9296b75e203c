// Speed and memory of the combined Precision pass on long text documents, beside the floor
// of a plain qpdf read and write of the same file, PDFium's text extraction, and PDFium's
// text and character boxes of every page read page by page (what the bar styles need).
//
//   build/bench/velkano_bench --benchmark_filter=Precision
//
// Each document (500 and 2,000 pages, ~50 lines a page, one embedded TrueType font, or
// Helvetica when DejaVu Sans is not installed) is built once with the test-support PDF
// builder. The pass runs with 1, 10 and 100 terms on every page: one hits once a page, the
// others are found nowhere. The peer rows run bench/pymupdf_redact.py (Debian's
// python3-fitz: search, add_redact_annot, apply_redactions without touching images, save)
// on the same file with the same terms; without the package they are skipped with a
// message. Counters: terms, ms_per_page, ratio_to_qpdf (pass time over one qpdf
// read-and-write of the same file), over_peer (our time over the peer's, when it ran) and
// peak_rss_MB (the peak resident size of a child process that runs one pass alone, its
// VmHWM). wait4's ru_maxrss would not do: posix_spawn starts the child in the parent's
// address space, and Linux carries that space's high-water mark over the exec, so the
// figure would be at least the benchmark process's own size.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "support/pdf_builder.h"

namespace {

using velkano::testing::PdfBuilder;

constexpr int kLinesPerPage = 50;
const char* const kTerm = "Confidential";

std::string fontFileBytes() {
  const std::filesystem::path ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  return std::filesystem::exists(ttf) ? velkano::testing::readFile(ttf) : std::string();
}

std::string buildDocument(int pageCount) {
  PdfBuilder b;
  const std::string ttf = fontFileBytes();
  int font = 0;
  if (ttf.empty()) {
    font =
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  } else {
    std::string widths;
    for (int c = 32; c <= 126; ++c) {
      widths += c == 32 ? "318 " : "612 ";
    }
    int file = b.addStream("/Length1 " + std::to_string(ttf.size()), ttf);
    int descriptor = b.add(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 " +
        PdfBuilder::ref(file) + " >>");
    font = b.add(
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
        "/FirstChar 32 /LastChar 126 /Widths [" +
        widths + "] /FontDescriptor " + PdfBuilder::ref(descriptor) + " >>");
  }
  const int pages = b.reserve();
  std::string kids;
  for (int p = 0; p < pageCount; ++p) {
    std::string content = "BT /F1 9 Tf 11 TL 54 760 Td\n";
    for (int line = 0; line < kLinesPerPage; ++line) {
      std::string text = "Line " + std::to_string(line) + " of page " + std::to_string(p) +
                         ": the quick brown fox jumps over the lazy dog";
      if (line == 20) {
        text += std::string(" ") + kTerm + " figures";
      }
      content += "(" + text + ") Tj T*\n";
    }
    content += "ET\n";
    const int contents = b.addStream("", content);
    kids += PdfBuilder::ref(b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
                                  " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                                  PdfBuilder::ref(font) + " >> >> /Contents " +
                                  PdfBuilder::ref(contents) + " >>")) +
            " ";
  }
  b.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
  return b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>"));
}

struct Inputs {
  velkano::testing::TempDir dir;
  std::map<int, std::filesystem::path> files;
  std::map<int, double> qpdfSeconds;  // one plain read-and-write, best of three

  const std::filesystem::path& file(int pages) {
    auto found = files.find(pages);
    if (found == files.end()) {
      found = files
                  .emplace(pages,
                           dir.write("doc-" + std::to_string(pages) + ".pdf", buildDocument(pages)))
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

// The file where a child leaves its peak resident size.
std::filesystem::path rssFile(const std::filesystem::path& out) {
  return out.string() + ".rss";
}

// This process's peak resident size in kilobytes (VmHWM); -1 when unknown.
long peakResidentKB() {
  const std::string status = velkano::testing::readFile("/proc/self/status");
  const std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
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
  std::FILE* file = std::fopen(rssFile(out).c_str(), "w");
  if (file == nullptr) {
    std::_Exit(1);
  }
  const bool written = std::fprintf(file, "%ld\n", peakResidentKB()) > 0;
  std::_Exit(std::fclose(file) == 0 && written ? 0 : 1);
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
  char* argv[] = {const_cast<char*>("velkano_bench"), nullptr};
  std::filesystem::remove(rssFile(out));
  ::setenv("VELKANO_BENCH_PASS", job.c_str(), 1);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, environ);
  ::unsetenv("VELKANO_BENCH_PASS");
  if (spawned != 0) {
    return -1;
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  const long kilobytes = std::strtol(velkano::testing::readFile(rssFile(out)).c_str(), nullptr, 10);
  return kilobytes > 0 ? static_cast<double>(kilobytes) / 1024.0 : -1;
}

// The peer, PyMuPDF (bench/pymupdf_redact.py), on the same file with the same terms: its own
// seconds, or absent when python3 or its fitz module is missing or the run fails.
std::optional<double> peerSeconds(int pages, int termCount, velkano::TextRedactionStyle style) {
  static std::map<std::tuple<int, int, int>, std::optional<double>> cache;
  const auto key = std::make_tuple(pages, termCount, static_cast<int>(style));
  if (auto found = cache.find(key); found != cache.end()) {
    return found->second;
  }
  Inputs& shared = inputs();
  std::string list;
  for (const std::string& term : termList(termCount)) {
    list += term + "\n";
  }
  const std::filesystem::path terms = shared.dir.write("peer-terms.txt", list);
  const std::filesystem::path out = shared.dir.path() / "peer-out.pdf";
  const std::filesystem::path printed = shared.dir.path() / "peer-seconds.txt";
  const std::string script = std::string(VELKANO_SOURCE_DIR) + "/bench/pymupdf_redact.py";
  const std::string styleName(velkano::rawValue(style));
  const std::string source = shared.file(pages).string();
  // Debian's python3-fitz is installed for the system interpreter, which a PATH entry (pyenv,
  // a virtual environment) may hide.
  const std::string python =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  std::vector<std::string> args{python, script, source, out.string(), terms.string(), styleName};
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  pid_t child = 0;
  const int spawned =
      ::posix_spawnp(&child, python.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  std::optional<double> seconds;
  int status = 0;
  if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
      WEXITSTATUS(status) == 0) {
    const double value = std::strtod(velkano::testing::readFile(printed).c_str(), nullptr);
    if (value > 0) {
      seconds = value;
    }
  }
  return cache.emplace(key, seconds).first->second;
}

const char* const kPeerMissing =
    "PyMuPDF peer skipped: python3-fitz is not installed (apt-get install python3-fitz)";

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
  state.SetLabel(std::string(velkano::rawValue(style)) +
                 (fontFileBytes().empty() ? ", Helvetica" : ", embedded TrueType"));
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
