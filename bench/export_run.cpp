// Speed and memory of the combined export run (CombinedPipeline::run) beside the Precision
// pass alone (RegionRedactor::redactCombined) on the same file.
//
//   build/bench/velkano_bench --benchmark_filter=ExportRun
//
// The inputs are the long documents of the Precision benchmark (500 and 2,000 pages, the
// term once a page). Kinds: 0 the term on every page, style remove; 1 the same with
// black_bar; 2 regions only (one on every page, across lines 29 and 30); 3 kind 0 with the
// residue check off (s_residue and residue_ms_per_page are its share with it on); 4 kind 1 and
// 5 kind 2 sent to Strict for every page (50 pages). Counters:
// ms_per_page, ratio_to_pass (run time over the time of the pass alone, run beside each run so
// that both meet the same machine load), peak_rss_MB (a fresh process running one export,
// child_peak_rss.h) and the seconds of each stage, measured by wrapping the run's engines:
// input_reads (the input's page texts and characters in the selections), ocr_plans, pass,
// output_checks (verifyOutput), pixel_proof (with proof_ms_per_hit, per hit or region of a
// Precision run, and proof_ms_per_page, per rebuilt page of a Strict run; glyph_read_ms_per_hit
// is what reading the hits' glyph boxes with the input's page texts adds to input_reads,
// measured beside the run) and rest (the
// preflight, page geometries, size guard, container leaks, page checks and the record, which
// are not engines).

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
#include "pipeline/output_proof.h"
#include "record/record_writer.h"
#include "region/region_redactor.h"
#include "support/long_documents.h"
#include "support/pdf_builder.h"

namespace {

using velkano::CombinedPipeline;
using velkano::PDFiumVerifier;
using velkano::PipelineEngines;
using Clock = std::chrono::steady_clock;

constexpr const char* kChildVariable = "VELKANO_BENCH_EXPORT_RUN";

struct Marks {
  velkano::TermHits::TermMap terms;
  std::vector<velkano::RegionSelection> selections;
  velkano::TextRedactionStyle style = velkano::TextRedactionStyle::remove;
};

Marks marksFor(int pages, int kind) {
  Marks marks;
  marks.style = kind == 1 || kind == 4 ? velkano::TextRedactionStyle::blackBar
                                       : velkano::TextRedactionStyle::remove;
  for (int p = 0; p < pages; ++p) {
    if (kind == 2 || kind == 5) {
      marks.selections.push_back(velkano::RegionSelection::rectangle(
          p, velkano::Point{0.05, 0.44}, velkano::Point{0.95, 0.46}, std::nullopt, true, false));
    } else {
      marks.terms[p] = {velkano::testing::kLongDocumentTerm};
    }
  }
  return marks;
}

struct Documents {
  velkano::testing::TempDir dir;
  std::map<int, std::filesystem::path> byPages;

  const std::filesystem::path& get(int pages) {
    if (auto found = byPages.find(pages); found != byPages.end()) {
      return found->second;
    }
    const std::filesystem::path input = dir.write("doc-" + std::to_string(pages) + ".pdf",
                                                  velkano::testing::longTextDocument(pages));
    return byPages.emplace(pages, input).first->second;
  }
};

Documents& documents() {
  static Documents shared;
  return shared;
}

void clear(const std::filesystem::path& output) {
  std::filesystem::remove(output);
  std::filesystem::remove(velkano::RecordWriter::recordURL(output));
}

velkano::CombinedPipelineResult exportOnce(const std::filesystem::path& input,
                                           const std::filesystem::path& output,
                                           const Marks& marks,
                                           const PipelineEngines& engines) {
  clear(output);
  return CombinedPipeline::run(input, output, marks.terms, marks.selections, marks.style,
                               velkano::BarTone::black, velkano::ImageFillColor::black, false,
                               false, engines);
}

// A child started by exportPeakRSS runs one export before main, leaves its peak resident
// size beside the output and exits.
[[maybe_unused]] const bool kChildRan = [] {
  const char* job = std::getenv(kChildVariable);
  if (job == nullptr) {
    return false;
  }
  const std::string text = job;  // "<pages> <kind> <input> <output>"
  const std::size_t a = text.find(' '), b = text.find(' ', a + 1), c = text.find(' ', b + 1);
  const int pages = std::stoi(text.substr(0, a));
  const int kind = std::stoi(text.substr(a + 1, b - a - 1));
  const std::filesystem::path input = text.substr(b + 1, c - b - 1);
  const std::filesystem::path output = text.substr(c + 1);
  const velkano::CombinedPipelineResult result =
      exportOnce(input, output, marksFor(pages, kind), PipelineEngines::standard());
  if (!result.outputURL) {
    std::_Exit(1);
  }
  velkano::bench::exitWithPeakRSS(output);
}();

// Seconds spent in each wrapped engine.
struct StageTimes {
  double inputReads = 0;
  double ocrPlans = 0;
  double pass = 0;
  double outputChecks = 0;
  double residue = 0;
  double pixelProof = 0;
};

template <class Function>
Function timed(Function engine, double& seconds) {
  return [engine, &seconds](auto&&... args) {
    const auto start = Clock::now();
    auto result = engine(std::forward<decltype(args)>(args)...);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    return result;
  };
}

void BM_ExportRun(benchmark::State& state) {
  if (!PDFiumVerifier::libraryError().empty()) {
    state.SkipWithError(PDFiumVerifier::libraryError().c_str());
    return;
  }
  const int pages = static_cast<int>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  const std::filesystem::path& input = documents().get(pages);
  const std::filesystem::path output =
      documents().dir.path() /
      ("out-" + std::to_string(pages) + "-" + std::to_string(kind) + ".pdf");
  const std::filesystem::path passOutput = documents().dir.path() / "pass-only.pdf";
  const Marks marks = marksFor(pages, kind);

  StageTimes stages;
  PipelineEngines engines = PipelineEngines::standard();
  engines.pageTexts = timed(engines.pageTexts, stages.inputReads);
  engines.inputRead = timed(engines.inputRead, stages.inputReads);
  engines.survivingCharacters = timed(engines.survivingCharacters, stages.inputReads);
  engines.ocrPlans = timed(engines.ocrPlans, stages.ocrPlans);
  engines.combinedPass = timed(engines.combinedPass, stages.pass);
  engines.regionPass = timed(engines.regionPass, stages.pass);
  engines.verifyOutput = timed(engines.verifyOutput, stages.outputChecks);
  if (kind == 3) {
    // The residue check off: every output counts as clean.
    engines.residueCheck = [](const std::filesystem::path&, const velkano::TermHits::TermMap&) {
      velkano::ResidueResult clean;
      clean.opened = true;
      return clean;
    };
  }
  engines.residueCheck = timed(engines.residueCheck, stages.residue);
  engines.pixelProof = timed(engines.pixelProof, stages.pixelProof);
  if (kind >= 4) {
    // Strict for every target page: the pass asks for it.
    engines.combinedPass = [](auto&&...) {
      velkano::CombinedRedactionResult result;
      result.requiresStrict = true;
      result.warnings = {"text_style_requires_strict"};
      return result;
    };
    engines.regionPass = [](auto&&...) {
      velkano::RegionRedactionResult result;
      result.requiresStrict = true;
      return result;
    };
  }

  double total = 0;
  double passTotal = 0;
  double marked = 0;      // hits (or regions) of every run
  double glyphReads = 0;  // the input read with the hits' glyph boxes beyond the texts alone
  std::string pipeline;
  for (auto _ : state) {
    std::filesystem::remove(passOutput);
    const auto passStart = Clock::now();
    velkano::RegionRedactor::redactCombined(input, passOutput, marks.terms, marks.selections,
                                            marks.style, velkano::BarTone::black,
                                            velkano::ImageFillColor::black, false);
    passTotal += std::chrono::duration<double>(Clock::now() - passStart).count();

    if (!marks.terms.empty()) {
      const auto textsStart = Clock::now();
      velkano::OutputProof::readInput(input, {});
      const auto glyphsStart = Clock::now();
      velkano::OutputProof::readInput(input, marks.terms);
      const auto glyphsEnd = Clock::now();
      glyphReads +=
          std::chrono::duration<double>((glyphsEnd - glyphsStart) - (glyphsStart - textsStart))
              .count();
    }

    const auto start = Clock::now();
    const velkano::CombinedPipelineResult result = exportOnce(input, output, marks, engines);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result.outputURL) {
      state.SkipWithError("the run released no output");
      return;
    }
    if (result.record.diagnostics && result.record.diagnostics->count("pipeline") != 0) {
      pipeline = result.record.diagnostics->at("pipeline");
    }
    total += seconds;
    // A region run counts characters as its hits: its marks are the regions.
    marked += marks.selections.empty() ? static_cast<double>(result.record.rule_snapshot.hit_count)
                                       : static_cast<double>(marks.selections.size());
    state.SetIterationTime(seconds);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ms_per_page"] = 1000 * total / iterations / pages;
  state.counters["pass_ms_per_page"] = 1000 * passTotal / iterations / pages;
  state.counters["ratio_to_pass"] = total / passTotal;
  state.counters["s_input_reads"] = stages.inputReads / iterations;
  state.counters["s_ocr_plans"] = stages.ocrPlans / iterations;
  state.counters["s_pass"] = stages.pass / iterations;
  state.counters["s_output_checks"] = stages.outputChecks / iterations;
  state.counters["s_residue"] = stages.residue / iterations;
  state.counters["residue_ms_per_page"] = 1000 * stages.residue / iterations / pages;
  state.counters["s_pixel_proof"] = stages.pixelProof / iterations;
  // The proof's cost: per rebuilt page for Strict runs, per hit (or region) for Precision runs,
  // whose proof draws only the hits' windows.
  if (kind >= 4) {
    state.counters["proof_ms_per_page"] = 1000 * stages.pixelProof / iterations / pages;
  } else {
    state.counters["proof_ms_per_hit"] = marked > 0 ? 1000 * stages.pixelProof / marked : 0;
  }
  // The hits' glyph boxes are read with the input's page texts (inside input_reads): their
  // share of that read, per hit, belongs to the proof too.
  if (!marks.terms.empty() && marked > 0) {
    state.counters["glyph_read_ms_per_hit"] = 1000 * glyphReads / marked;
  }
  state.counters["s_rest"] = (total - stages.inputReads - stages.ocrPlans - stages.pass -
                              stages.outputChecks - stages.residue - stages.pixelProof) /
                             iterations;
  const std::string job = std::to_string(pages) + " " + std::to_string(kind) + " " +
                          input.string() + " " + output.string();
  state.counters["peak_rss_MB"] = velkano::bench::childPeakRSS(kChildVariable, job, output);
  state.SetLabel(pipeline);
  clear(output);
  std::filesystem::remove(passOutput);
}

BENCHMARK(BM_ExportRun)
    ->ArgsProduct({{500, 2000}, {0, 1, 2, 3}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// Strict runs, every page rebuilt: kind 4 the term in black_bar, 5 the region.
BENCHMARK(BM_ExportRun)
    ->ArgsProduct({{50}, {4, 5}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
