#pragma once

// What several benchmarks share: the long text documents of the Precision benchmarks and
// the process's resident-size figures.

#include <string>

namespace velkano::bench {

// The term that the long documents carry once a page.
inline constexpr const char* kLongDocumentTerm = "Confidential";

// DejaVu Sans when it is installed, else "" (the documents then use Helvetica).
std::string fontFileBytes();

// `pageCount` US-Letter pages of ~50 lines each, kLongDocumentTerm once a page on line 20, in
// one embedded TrueType font (or Helvetica without DejaVu Sans).
std::string longTextDocument(int pageCount);

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in kilobytes; -1 when unknown.
long statusKB(const char* field);

// Resets the peak resident size (VmHWM) to the current one; false when the kernel refuses.
bool resetPeakRSS();

}  // namespace velkano::bench
