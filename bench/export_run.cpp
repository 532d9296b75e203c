// Speed and memory of the combined export run (CombinedPipeline::run) beside the Precision
// pass alone (RegionRedactor::redactCombined) on the same file, and beside the peer
// (bench/pymupdf_peer.h, PyMuPDF's search, redact and save with no proof) where it does the
// same work.
//
//   build/bench/velkano_bench --benchmark_filter=ExportRun
//
// Documents (the first argument): 500 and 2,000 the long documents of the Precision benchmark
// (the term once a page), 50 the same with 50 pages; -1 the LibreOffice minutes of 60 pages
// (tests/fixtures/producers/libreoffice_minutes_long.pdf) with four terms on every page (a
// two-word name, an account number, a place and a word); -2 20 scans under an invisible
// text layer (support/long_documents.h, the term in every page's layer), whose every page the
// run rasterizes (OCR-layer hits) and checks pixel by pixel. Kinds: 0 the terms on every page,
// style remove; 1 the same with black_bar; 2 regions only (one on every page, across lines 29
// and 30); 3 kind 0 with the residue check off (s_residue and residue_ms_per_page are its
// share with it on); 4 kind 1 and 5 kind 2 sent to Strict for every page. Every iteration
// runs the pass alone, the export and the peer one after the other, so that all three meet
// the same machine load; the times are medians over the iterations. Counters: ms_per_page,
// pass_ms_per_page, peer_ms_per_page (kinds 0 and 1 of the text documents), ratio_to_pass and
// over_peer (median export over median pass, over median peer), peak_rss_MB (a fresh process
// running one export, child_peak_rss.h) and the seconds of each stage per export, measured by
// wrapping the run's engines: input_reads (the input's page texts and characters in the
// selections), ocr_plans, pass, output_checks (verifyOutput), residue, pixel_proof (with
// proof_ms_per_hit, per hit or region of a Precision run, and proof_ms_per_page, per rebuilt
// page of a Strict run), strict (the rasterizer), pixel_checks (the OCR-layer pixel checks)
// and rest (the preflight, page geometries, size guard, container leaks, page checks and the
// record, which are not engines; the stages that run beside another are not taken off).
//
// The system calls of one export: strace -c -e trace=read,lseek,pread64,openat
// build/tools/velkano-dev export IN OUT --term ... (bench/export_syscalls.sh).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_peak_rss.h"
#include "export_documents.h"
#include "model/region_selection.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/combined_pipeline.h"
#include "pipeline/output_proof.h"
#include "pymupdf_peer.h"
#include "record/record_writer.h"
#include "region/region_redactor.h"

namespace {

using velkano::CombinedPipeline;
using velkano::PDFiumVerifier;
using velkano::PipelineEngines;
using Clock = std::chrono::steady_clock;

constexpr const char* kChildVariable = "VELKANO_BENCH_EXPORT_RUN";

using velkano::bench::kMinutes;
using velkano::bench::kScans;
using velkano::bench::pageCount;
using velkano::bench::termsOf;

struct Marks {
  velkano::TermHits::TermMap terms;
  std::vector<velkano::RegionSelection> selections;
  velkano::TextRedactionStyle style = velkano::TextRedactionStyle::remove;
};

Marks marksFor(int document, int kind) {
  Marks marks;
  marks.style = kind == 1 || kind == 4 ? velkano::TextRedactionStyle::blackBar
                                       : velkano::TextRedactionStyle::remove;
  for (int p = 0; p < pageCount(document); ++p) {
    if (kind == 2 || kind == 5) {
      marks.selections.push_back(velkano::RegionSelection::rectangle(
          p, velkano::Point{0.05, 0.44}, velkano::Point{0.95, 0.46}, std::nullopt, true, false));
    } else {
      marks.terms[p] = termsOf(document);
    }
  }
  return marks;
}

double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
  const std::string text = job;  // "<document> <kind> <input> <output>"
  const std::size_t a = text.find(' '), b = text.find(' ', a + 1), c = text.find(' ', b + 1);
  const int document = std::stoi(text.substr(0, a));
  const int kind = std::stoi(text.substr(a + 1, b - a - 1));
  const std::filesystem::path input = text.substr(b + 1, c - b - 1);
  const std::filesystem::path output = text.substr(c + 1);
  const velkano::CombinedPipelineResult result =
      exportOnce(input, output, marksFor(document, kind), PipelineEngines::standard());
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
  double strict = 0;
  double pixelChecks = 0;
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
  const int document = static_cast<int>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  const int pages = pageCount(document);
  const std::filesystem::path& input = velkano::bench::ExportDocuments::shared().get(document);
  const std::filesystem::path output =
      velkano::bench::ExportDocuments::shared().folder() /
      ("out-" + std::to_string(document) + "-" + std::to_string(kind) + ".pdf");
  const std::filesystem::path passOutput =
      velkano::bench::ExportDocuments::shared().folder() / "pass-only.pdf";
  const Marks marks = marksFor(document, kind);
  // The peer does what kinds 0 and 1 do on a text document.
  const bool withPeer = (kind == 0 || kind == 1) && document != kScans;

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
    engines.residueCheck = [](auto&&...) {
      velkano::ResidueResult clean;
      clean.opened = true;
      return clean;
    };
  }
  engines.residueCheck = timed(engines.residueCheck, stages.residue);
  engines.pixelProof = timed(engines.pixelProof, stages.pixelProof);
  engines.strictCombined = timed(engines.strictCombined, stages.strict);
  engines.strictRegions = timed(engines.strictRegions, stages.strict);
  engines.checkPixels = timed(engines.checkPixels, stages.pixelChecks);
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

  std::vector<double> runs, passes, peers;
  double marked = 0;  // hits (or regions) of every run
  std::string pipeline;
  bool peerMissing = false;
  for (auto _ : state) {
    std::filesystem::remove(passOutput);
    const auto passStart = Clock::now();
    velkano::RegionRedactor::redactCombined(input, passOutput, marks.terms, marks.selections,
                                            marks.style, velkano::BarTone::black,
                                            velkano::ImageFillColor::black, false);
    passes.push_back(std::chrono::duration<double>(Clock::now() - passStart).count());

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
    runs.push_back(seconds);
    // A region run counts characters as its hits: its marks are the regions.
    marked += marks.selections.empty() ? static_cast<double>(result.record.rule_snapshot.hit_count)
                                       : static_cast<double>(marks.selections.size());
    state.SetIterationTime(seconds);

    if (withPeer && !peerMissing) {
      if (std::optional<double> peer =
              velkano::bench::peerSeconds(input, termsOf(document), marks.style,
                                          velkano::bench::ExportDocuments::shared().folder())) {
        peers.push_back(*peer);
      } else {
        peerMissing = true;
      }
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  const double run = median(runs), pass = median(passes);
  state.counters["ms_per_page"] = 1000 * run / pages;
  state.counters["pass_ms_per_page"] = 1000 * pass / pages;
  state.counters["ratio_to_pass"] = run / pass;
  if (!peers.empty() && !peerMissing) {
    const double peer = median(peers);
    state.counters["peer_ms_per_page"] = 1000 * peer / pages;
    state.counters["over_peer"] = run / peer;
  }
  state.counters["s_input_reads"] = stages.inputReads / iterations;
  state.counters["s_ocr_plans"] = stages.ocrPlans / iterations;
  state.counters["s_pass"] = stages.pass / iterations;
  state.counters["s_output_checks"] = stages.outputChecks / iterations;
  state.counters["s_residue"] = stages.residue / iterations;
  state.counters["residue_ms_per_page"] = 1000 * stages.residue / iterations / pages;
  state.counters["s_pixel_proof"] = stages.pixelProof / iterations;
  state.counters["s_strict"] = stages.strict / iterations;
  state.counters["s_pixel_checks"] = stages.pixelChecks / iterations;
  // The proof's cost: per rebuilt page for Strict runs, per hit (or region) for Precision runs,
  // whose proof draws only the hits' windows.
  if (kind >= 4 || document == kScans) {
    state.counters["proof_ms_per_page"] = 1000 * stages.pixelProof / iterations / pages;
  } else {
    state.counters["proof_ms_per_hit"] = marked > 0 ? 1000 * stages.pixelProof / marked : 0;
  }
  double total = 0;
  for (double seconds : runs) {
    total += seconds;
  }
  // On the Precision road the residue check runs on its own thread beside the pixel proof,
  // so its time is not taken off: what it takes beyond the proof shows in rest.
  const bool residueBeside = pipeline.rfind("precision", 0) == 0;
  state.counters["s_rest"] = (total - stages.inputReads - stages.ocrPlans - stages.pass -
                              stages.outputChecks - (residueBeside ? 0 : stages.residue) -
                              stages.pixelProof - stages.strict - stages.pixelChecks) /
                             iterations;
  const std::string job = std::to_string(document) + " " + std::to_string(kind) + " " +
                          input.string() + " " + output.string();
  state.counters["peak_rss_MB"] = velkano::bench::childPeakRSS(kChildVariable, job, output);
  state.SetLabel(pipeline +
                 (withPeer && peerMissing ? ", peer skipped: python3-fitz missing" : ""));
  clear(output);
  std::filesystem::remove(passOutput);
}

// The LibreOffice minutes (four terms on every page) and the scans (every page Strict).
BENCHMARK(BM_ExportRun)
    ->Args({kMinutes, 0})
    ->Args({kMinutes, 1})
    ->Args({kScans, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK(BM_ExportRun)
    ->ArgsProduct({{500}, {0, 1, 2, 3}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_ExportRun)
    ->ArgsProduct({{2000}, {0, 1, 2, 3}})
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
