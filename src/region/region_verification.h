#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/region_selection.h"
#include "pdf/pdfium_verifier.h"
#include "platform/uuid.h"

namespace velkano {

// What an independent reader finds in a written output about its regions.
struct RegionVerificationResult {
  bool opened = false;            // PDFium reported exactly the expected page count
  bool pageCountMatched = false;  // always equal to `opened`
  bool geometryPreserved = false;
  std::int64_t survivingChars = 0;  // summed over the selections
  std::map<UUID, std::int64_t> survivingBySelection;

  friend bool operator==(const RegionVerificationResult&,
                         const RegionVerificationResult&) = default;
};

// Re-reads a file with PDFium and counts the characters left inside each region. Keeps
// nothing and never fails: a file that cannot be loaded has 0 pages and no characters, so
// callers must read `opened` before trusting `survivingChars`.
struct RegionVerification {
  struct SurvivingCount {
    std::int64_t total = 0;
    std::map<UUID, std::int64_t> bySelection;
  };

  // `selections` are the usable ones the pass worked with; `expectedPageCount` is the
  // input's page count.
  static RegionVerificationResult verify(const std::filesystem::path& input,
                                         const std::filesystem::path& output,
                                         const std::vector<RegionSelection>& selections,
                                         std::int64_t expectedPageCount);

  // Characters with visible text and a box of positive size that touch each selection's
  // polygon in `path`'s page space. A character inside two selections counts for both; a
  // later selection with the same id replaces the earlier entry but adds to the total.
  static SurvivingCount survivingCharacters(const std::filesystem::path& path,
                                            const std::vector<RegionSelection>& selections);

  // Page -> the characters of `path` whose ink (the bounds of PDFCharBox::inkQuad, the
  // glyph's advance and font height), grown by a little of its font size, meets one of the
  // page's selections, each once, in PDFium's order (UTF-8): what a region pass may take
  // from the page, since it cuts glyphs by their own extent, which lies a little beside
  // PDFium's boxes. Pages where none does are left out.
  static std::map<std::int64_t, std::string> textNearSelections(
      const std::filesystem::path& path,
      const std::vector<RegionSelection>& selections);

  // The characters of one page's PDFium boxes that count as left inside `selection` (as
  // survivingCharacters counts them), its polygon placed by the geometry of its page in
  // `geometries` (a US-Letter page when there is none).
  static std::int64_t charactersInside(const std::vector<PDFCharBox>& pageBoxes,
                                       const std::vector<PDFPageGeometry>& geometries,
                                       const RegionSelection& selection);
};

}  // namespace velkano
