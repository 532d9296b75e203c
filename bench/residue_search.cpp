// Speed of the residue check (ResidueCheck::search) on its own, over the outputs the export
// benchmark's documents give: -1 the LibreOffice minutes of 60 pages with four terms on every
// page, 500 and 2,000 the long text documents with the term on every page. Each document is
// redacted once by the combined pass (style remove); every iteration then searches that
// output, opened afresh, as an export's residue check does. Counters: ms_per_page, hits (the
// places found; 0 for these outputs) and objects (the objects searched).
//
//   build/bench/velkano_bench --benchmark_filter=ResidueSearch

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/residue_check.h"
#include "region/region_redactor.h"
#include "support/long_documents.h"
#include "support/pdf_builder.h"

namespace {

constexpr int kMinutes = -1;

struct Case {
  std::filesystem::path output;
  velkano::ResidueCheck::PageTerms terms;
  int pages = 0;
};

struct Cases {
  velkano::testing::TempDir dir;
  std::map<int, Case> byDocument;

  const Case& get(int document) {
    if (auto found = byDocument.find(document); found != byDocument.end()) {
      return found->second;
    }
    Case c;
    std::filesystem::path input;
    std::vector<std::string> terms;
    if (document == kMinutes) {
      input = std::filesystem::path(VELKANO_SOURCE_DIR) /
              "tests/fixtures/producers/libreoffice_minutes_long.pdf";
      terms = {"Jonathan Harker", "ACCT-4417-2291", "Transylvania", "Falcon"};
      c.pages = 60;
    } else {
      input = dir.write("doc-" + std::to_string(document) + ".pdf",
                        velkano::testing::longTextDocument(document));
      terms = {velkano::testing::kLongDocumentTerm};
      c.pages = document;
    }
    for (int page = 0; page < c.pages; ++page) {
      c.terms[page] = terms;
    }
    c.output = dir.path() / ("out-" + std::to_string(document) + ".pdf");
    velkano::RegionRedactor::redactCombined(
        input, c.output, c.terms, {}, velkano::TextRedactionStyle::remove, velkano::BarTone::black,
        velkano::ImageFillColor::black, false);
    return byDocument.emplace(document, std::move(c)).first->second;
  }
};

Cases& cases() {
  static Cases shared;
  return shared;
}

void BM_ResidueSearch(benchmark::State& state) {
  const Case& c = cases().get(static_cast<int>(state.range(0)));
  velkano::ResidueResult result;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    result = velkano::ResidueCheck::search(c.output, c.terms);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += seconds;
    state.SetIterationTime(seconds);
  }
  if (!result.opened) {
    state.SkipWithError("the output could not be read");
    return;
  }
  state.counters["ms_per_page"] = 1000 * total / static_cast<double>(state.iterations()) / c.pages;
  state.counters["hits"] = static_cast<double>(result.hits.size());
  state.counters["objects"] = static_cast<double>(result.objectsSearched);
}

BENCHMARK(BM_ResidueSearch)->Arg(kMinutes)->Iterations(20)->UseManualTime();
BENCHMARK(BM_ResidueSearch)->Arg(500)->Iterations(5)->UseManualTime();
BENCHMARK(BM_ResidueSearch)->Arg(2000)->Iterations(3)->UseManualTime();

}  // namespace
