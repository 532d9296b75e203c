#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/pdf_text_string.h"
#include "pdf/qpdf_document.h"

namespace velkano {

// One place in a keepable container (document information, form fields, annotations)
// where a search term still stands.
struct CleanupLeak {
  std::string location;  // e.g. "document metadata /Title", "form field “Name” /V"
  std::string term;
  std::string value;  // the decoded text, cut to 140 characters + "…"

  friend bool operator==(const CleanupLeak&, const CleanupLeak&) = default;
};

struct CleanupLeakHash {
  std::size_t operator()(const CleanupLeak& leak) const noexcept;
};

// What an export would strip and where keeping it would release target text.
struct ExportCleanupScope {
  std::int64_t annotations = 0;
  std::int64_t widgetAnnotations = 0;
  std::int64_t formFields = 0;
  bool hasInfo = false;
  std::vector<std::string> infoKeys;  // without "/", sorted
  std::int64_t uninvolvedAnnotations = 0;
  std::int64_t uninvolvedWidgets = 0;
  std::vector<CleanupLeak> leaks;  // in the order found, each once

  bool isEmpty() const { return annotations == 0 && formFields == 0 && !hasInfo; }
  bool hasLeaks() const { return !leaks.empty(); }

  friend bool operator==(const ExportCleanupScope&, const ExportCleanupScope&) = default;
};

using CleanupLeakSet = std::unordered_set<CleanupLeak, CleanupLeakHash>;

struct CleanupInspector {
  static constexpr std::array<std::string_view, 6> infoTextKeys = {
      "/Title", "/Author", "/Subject", "/Keywords", "/Creator", "/Producer"};
  static constexpr std::array<std::string_view, 5> fieldTextKeys = {"/T", "/TU", "/TM", "/V",
                                                                    "/DV"};
  static constexpr std::array<std::string_view, 6> annotationTextKeys = {
      "/Contents", "/T", "/Subj", "/RC", "/NM", "/V"};
  // Longest value kept in a leak, in characters (grapheme clusters).
  static constexpr std::size_t maximumValueLength = 140;

  // `involvedPages`: 0-based pages the export touches; `terms`: its search terms.
  // Never throws; an unreadable file gives the empty scope.
  static ExportCleanupScope scope(const std::filesystem::path& url,
                                  const std::set<std::int64_t>& involvedPages,
                                  const std::vector<std::string>& terms);

  // Appends a leak for every term that `value` contains and that was not seen yet.
  static void recordLeaks(const std::string& location,
                          const std::string& value,
                          const std::vector<std::string>& terms,
                          CleanupLeakSet& seen,
                          ExportCleanupScope& scope);
};

}  // namespace velkano
