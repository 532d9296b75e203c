// Speed of lexing content streams into tokens, on the decoded page streams of the LibreOffice
// minutes (tests/fixtures/producers/libreoffice_minutes_long.pdf, 60 pages):
//
//   build/bench/velkano_bench --benchmark_filter=ContentTokens
//
// Cases: 0 tokenize alone, 1 tokenize and fold the arrays, 2 the same and serialize the tokens
// back, 3 tokenize folding the arrays in the same pass (ContentTokenizer::tokenizeFolded). Counter:
// us_per_page, microseconds per page for one reading of every stream.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "pdf/content_tokenizer.h"
#include "pdf/qpdf_document.h"

namespace {

const std::vector<velkano::Bytes>& minutesStreams() {
  static const std::vector<velkano::Bytes> streams = [] {
    std::vector<velkano::Bytes> found;
    velkano::QPDFDocument document(std::filesystem::path(VELKANO_SOURCE_DIR) /
                                   "tests/fixtures/producers/libreoffice_minutes_long.pdf");
    for (std::int64_t p = 0; p < document.pageCount(); ++p) {
      if (velkano::OptHandle page = document.page(p)) {
        for (velkano::ObjectHandle stream : document.pageContentStreams(*page)) {
          if (std::optional<velkano::Bytes> data = document.streamData(stream)) {
            found.push_back(std::move(*data));
          }
        }
      }
    }
    return found;
  }();
  return streams;
}

void BM_ContentTokens(benchmark::State& state) {
  const std::vector<velkano::Bytes>& streams = minutesStreams();
  const auto kind = state.range(0);
  std::size_t tokens = 0;
  for (auto _ : state) {
    for (const velkano::Bytes& data : streams) {
      if (kind == 3) {
        tokens += velkano::ContentTokenizer::tokenizeFolded(data).size();
        continue;
      }
      std::vector<velkano::PDFToken> lexed = velkano::ContentTokenizer::tokenize(data);
      if (kind >= 1) {
        lexed = velkano::ArrayBuilder::build(std::move(lexed));
      }
      if (kind >= 2) {
        benchmark::DoNotOptimize(velkano::ContentTokenizer::serialize(lexed).size());
      }
      tokens += lexed.size();
    }
  }
  benchmark::DoNotOptimize(tokens);
  state.counters["us_per_page"] = benchmark::Counter(
      60.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ContentTokens)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
