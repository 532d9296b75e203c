// Speed and memory of the output check of a combined run (CombinedPipeline::verifyOutput)
// beside PDFium's plain text extraction of the same output.
//
//   build/bench/velkano_bench --benchmark_filter=OutputCheck
//
// The inputs are the long documents of the Precision benchmark (500 and 2,000 pages, the
// term once a page); each is redacted once by the combined pass with the term on every page
// and a region on every tenth page, and the check then re-reads that output. The run already
// holds the input's page texts and geometries, so they are read before the timing starts.
// BM_OutputCheckResidue runs the same check with and without the residue check after it.
// Counters: ms_per_page, ratio_to_text (check time over the time of pageTexts of the same
// output, run beside each check so that both meet the same machine load) and peak_rss_MB (the
// peak resident size of a fresh process that reads the input's texts and geometries and runs
// one check, child_peak_rss.h).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_peak_rss.h"
#include "model/region_selection.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/combined_pipeline.h"
#include "region/region_redactor.h"
#include "support/long_documents.h"
#include "support/pdf_builder.h"

namespace {

using velkano::CombinedPipeline;
using velkano::PDFiumVerifier;

constexpr const char* kChildVariable = "VELKANO_BENCH_OUTPUT_CHECK";

// What the run marks: the term on every page, a region on every tenth page.
struct Marks {
  velkano::TermHits::TermMap terms;
  std::vector<velkano::RegionSelection> selections;
  std::vector<std::int64_t> targets;
};

Marks marksFor(int pages) {
  Marks marks;
  for (int p = 0; p < pages; ++p) {
    marks.terms[p] = {velkano::testing::kLongDocumentTerm};
    marks.targets.push_back(p);
    if (p % 10 == 0) {
      // Across lines 29 and 30, away from the term's line.
      marks.selections.push_back(velkano::RegionSelection::rectangle(
          p, velkano::Point{0.05, 0.44}, velkano::Point{0.95, 0.46}, std::nullopt, true, false));
    }
  }
  return marks;
}

struct Case {
  std::filesystem::path input;
  std::filesystem::path output;
  Marks marks;
  std::vector<std::string> inputTexts;
  std::vector<velkano::PDFPageGeometry> inputGeometries;
};

struct Cases {
  velkano::testing::TempDir dir;
  std::map<int, Case> byPages;

  const Case& get(int pages) {
    if (auto found = byPages.find(pages); found != byPages.end()) {
      return found->second;
    }
    Case c;
    const std::string name = "doc-" + std::to_string(pages);
    c.input = dir.write(name + ".pdf", velkano::testing::longTextDocument(pages));
    c.output = dir.path() / (name + "-redacted.pdf");
    c.marks = marksFor(pages);
    velkano::RegionRedactor::redactCombined(
        c.input, c.output, c.marks.terms, c.marks.selections, velkano::TextRedactionStyle::remove,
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

velkano::OutputVerification check(const std::filesystem::path& output,
                                  const std::vector<std::string>& inputTexts,
                                  const std::vector<velkano::PDFPageGeometry>& inputGeometries,
                                  int pages,
                                  const Marks& marks) {
  return CombinedPipeline::verifyOutput(output, inputTexts, inputGeometries, pages, marks.terms,
                                        marks.selections, marks.targets);
}

// A child started by checkPeakRSS reads what the run would hold, runs one check before main,
// leaves its peak resident size beside the output and exits.
[[maybe_unused]] const bool kChildRan = [] {
  const char* job = std::getenv(kChildVariable);
  if (job == nullptr) {
    return false;
  }
  const std::string text = job;  // "<pages> <input> <output>"
  const std::size_t a = text.find(' '), b = text.find(' ', a + 1);
  const int pages = std::stoi(text.substr(0, a));
  const std::filesystem::path input = text.substr(a + 1, b - a - 1);
  const std::filesystem::path output = text.substr(b + 1);
  const velkano::OutputVerification result =
      check(output, PDFiumVerifier::pageTexts(input), PDFiumVerifier::pageGeometries(input), pages,
            marksFor(pages));
  if (!result.proven()) {
    std::_Exit(1);
  }
  velkano::bench::exitWithPeakRSS(output);
}();

double checkPeakRSS(const Case& c, int pages) {
  const std::string job = std::to_string(pages) + " " + c.input.string() + " " + c.output.string();
  return velkano::bench::childPeakRSS(kChildVariable, job, c.output);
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
  for (auto _ : state) {
    const auto textStart = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PDFiumVerifier::pageTexts(c.output).size());
    textTotal +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - textStart).count();

    const auto start = std::chrono::steady_clock::now();
    const velkano::OutputVerification result =
        check(c.output, c.inputTexts, c.inputGeometries, pages, c.marks);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.proven()) {
      state.SkipWithError("the output was not proven");
      return;
    }
    total += seconds;
    state.SetIterationTime(seconds);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ms_per_page"] = 1000 * total / iterations / pages;
  state.counters["ratio_to_text"] = total / textTotal;
  state.counters["text_ms_per_page"] = 1000 * textTotal / iterations / pages;
  state.counters["peak_rss_MB"] = checkPeakRSS(c, pages);
  state.SetLabel(std::to_string(c.marks.selections.size()) + " regions");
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

// The output check with the residue check after it (second argument 1) and without it (0):
// ms_per_page is the whole check, residue_ms_per_page the residue check's share.
void BM_OutputCheckResidue(benchmark::State& state) {
  if (!PDFiumVerifier::libraryError().empty()) {
    state.SkipWithError(PDFiumVerifier::libraryError().c_str());
    return;
  }
  const int pages = static_cast<int>(state.range(0));
  const bool residueOn = state.range(1) != 0;
  const Case& c = cases().get(pages);
  if (!std::filesystem::exists(c.output)) {
    state.SkipWithError("the combined pass wrote no output");
    return;
  }
  double total = 0;
  double residueTotal = 0;
  std::int64_t objects = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const velkano::OutputVerification result =
        check(c.output, c.inputTexts, c.inputGeometries, pages, c.marks);
    const auto residueStart = std::chrono::steady_clock::now();
    if (residueOn) {
      const velkano::ResidueResult residue =
          CombinedPipeline::residueCheck(c.output, c.marks.terms);
      if (!residue.clean()) {
        state.SkipWithError("the residue check found a term");
        return;
      }
      objects = residue.objectsSearched;
    }
    const auto end = std::chrono::steady_clock::now();
    if (!result.proven()) {
      state.SkipWithError("the output was not proven");
      return;
    }
    const double seconds = std::chrono::duration<double>(end - start).count();
    residueTotal += std::chrono::duration<double>(end - residueStart).count();
    total += seconds;
    state.SetIterationTime(seconds);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ms_per_page"] = 1000 * total / iterations / pages;
  state.counters["residue_ms_per_page"] = 1000 * residueTotal / iterations / pages;
  state.SetLabel(residueOn ? "residue on, " + std::to_string(objects) + " objects" : "residue off");
}

BENCHMARK(BM_OutputCheckResidue)
    ->Args({500, 0})
    ->Args({500, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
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
