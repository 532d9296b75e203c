#pragma once

#include <string>

namespace velkano::testing {

// The long text documents the benchmarks run on: `pages` Letter pages of 50 lines of 9 pt
// text each, line 20 of every page carrying kLongDocumentTerm once, in one embedded TrueType
// font (DejaVu Sans), or Helvetica when that font is not installed.
inline constexpr const char* kLongDocumentTerm = "Confidential";
std::string longTextDocument(int pages);
// Whether longTextDocument embeds DejaVu Sans (else it uses Helvetica).
bool longDocumentsEmbedFont();

// `pages` small pages (200 x 260 pt) that all draw one shared content stream: 40 lines of
// 5 pt Helvetica numbers, line 12 starting with kLongDocumentTerm. The Precision pass gives
// every page an edited copy of its own, so that its output outgrows the size guard and the
// run goes on to rasterize every page: one export takes every step (the pass, its proof,
// Strict, the record).
std::string sharedContentDocument(int pages);

// The scans the benchmarks run on: `pages` (kBenchmarkScanPages unless told) noisy 300-dpi gray
// scans of 30 lines under an invisible text layer (support/scanned_pages.h), line 12 of every
// page carrying kLongDocumentTerm once.
inline constexpr int kBenchmarkScanPages = 50;
std::string benchmarkScans(int pages = kBenchmarkScanPages);

}  // namespace velkano::testing
