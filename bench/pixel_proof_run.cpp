// Speed of the pixel proof alone, on the request an export run hands it: the run is made once
// (its proof request and output kept), then every iteration proves that output again.
//
//   build/bench/velkano_bench --benchmark_filter=PixelProofRun
//
// Documents as in export_run.cpp: -1 the LibreOffice minutes of 60 pages with four terms on
// every page (kind 0, remove), 500 and 2,000 the long text documents with one region on every
// page (kind 2). Each iteration runs inside a read scope that has read the input's and the
// output's page texts first, as the run's earlier steps do (the scope then keeps the first
// pages loaded for the proof to draw). Counters: proof_ms_per_page and proof_ms_per_mark (per
// hit or region).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/region_selection.h"
#include "pdf/pdfium_library.h"
#include "pdf/pdfium_verifier.h"
#include "pipeline/combined_pipeline.h"
#include "pipeline/output_proof.h"
#include "support/long_documents.h"
#include "support/pdf_builder.h"

namespace {

using velkano::OutputProof;

constexpr int kMinutes = -1;

struct Prepared {
  OutputProof::Request request;
  double marks = 0;
  int pages = 0;
  bool ok = false;
};

Prepared prepare(int document, int kind, const velkano::testing::TempDir& dir) {
  Prepared prepared;
  std::filesystem::path input;
  velkano::TermHits::TermMap terms;
  std::vector<velkano::RegionSelection> selections;
  if (document == kMinutes) {
    input = std::filesystem::path(VELKANO_SOURCE_DIR) /
            "tests/fixtures/producers/libreoffice_minutes_long.pdf";
    prepared.pages = 60;
  } else {
    input = dir.write("doc.pdf", velkano::testing::longTextDocument(document));
    prepared.pages = document;
  }
  for (int p = 0; p < prepared.pages; ++p) {
    if (kind == 2) {
      selections.push_back(velkano::RegionSelection::rectangle(
          p, velkano::Point{0.05, 0.44}, velkano::Point{0.95, 0.46}, std::nullopt, true, false));
    } else if (document == kMinutes) {
      terms[p] = {"Jonathan Harker", "ACCT-4417-2291", "Transylvania", "Falcon"};
    } else {
      terms[p] = {velkano::testing::kLongDocumentTerm};
    }
  }
  const std::filesystem::path output = dir.path() / "out.pdf";
  const std::filesystem::path kept = dir.path() / "proven.pdf";
  velkano::PipelineEngines engines = velkano::PipelineEngines::standard();
  const auto prove = engines.pixelProof;
  engines.pixelProof = [&](const OutputProof::Request& request) {
    prepared.request = request;
    std::filesystem::copy_file(request.output, kept,
                               std::filesystem::copy_options::overwrite_existing);
    prepared.request.output = kept;
    return prove(request);
  };
  const velkano::CombinedPipelineResult result = velkano::CombinedPipeline::run(
      input, output, terms, selections, velkano::TextRedactionStyle::remove,
      velkano::BarTone::black, velkano::ImageFillColor::black, false, false, engines);
  prepared.ok = result.outputURL.has_value() && std::filesystem::exists(kept);
  prepared.marks = selections.empty() ? static_cast<double>(result.record.rule_snapshot.hit_count)
                                      : static_cast<double>(selections.size());
  return prepared;
}

void BM_PixelProofRun(benchmark::State& state) {
  if (!velkano::PDFiumVerifier::libraryError().empty()) {
    state.SkipWithError(velkano::PDFiumVerifier::libraryError().c_str());
    return;
  }
  const velkano::testing::TempDir dir;
  const Prepared prepared =
      prepare(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), dir);
  if (!prepared.ok) {
    state.SkipWithError("the run released no output");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    const velkano::PDFiumReadScope reads;
    velkano::PDFiumVerifier::pageTexts(prepared.request.input);
    velkano::PDFiumVerifier::pageTexts(prepared.request.output);
    const auto start = std::chrono::steady_clock::now();
    const OutputProof::Outcome outcome = OutputProof::prove(prepared.request);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(outcome);
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double each =
      total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["proof_ms_per_page"] = 1000 * each / prepared.pages;
  state.counters["proof_ms_per_mark"] = prepared.marks > 0 ? 1000 * each / prepared.marks : 0;
}

BENCHMARK(BM_PixelProofRun)
    ->Args({kMinutes, 0})
    ->Args({500, 2})
    ->Args({2000, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3);

}  // namespace
