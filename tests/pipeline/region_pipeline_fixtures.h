#pragma once

// Small documents for the region-only export run: a page with a paragraph the region
// covers in part (optionally over a drawn shape or a CCITT image), and a second page with
// text of its own and a note annotation. Variants of the same document stand in for the
// output of a pass that left text in the region, grew the file or changed another page.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/region_selection.h"
#include "model/verification_record_coding.h"
#include "support/pdf_builder.h"

namespace velkano::testing {

struct RegionDocument {
  bool insideWords = true;  // `insideText` on page 0, inside the region
  // "words" alone stands for a term pass's output that took the term "Inside".
  std::string insideText = "Inside words";
  bool rightSide = true;  // "Right side" on page 0, beside the region
  bool shape = false;     // a filled rectangle under the region
  bool ccitt = false;     // a CCITT image under the region
  std::string firstMediaBox = "[0 0 612 792]";
  std::string secondPageText = "Second page stays";
  std::size_t padding = 0;  // bytes of an object nothing refers to

  std::string build() const {
    PdfBuilder b;
    int font =
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string firstContent;
    std::string xobjects;
    if (shape) {
      firstContent += "q 0 0 1 rg 80 640 150 60 re f Q\n";
    }
    if (ccitt) {
      int image = b.addStream(
          "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray "
          "/BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 >>",
          std::string(64, '\0'));
      firstContent += "q 150 0 0 60 80 640 cm /Fax Do Q\n";
      xobjects = " /XObject << /Fax " + PdfBuilder::ref(image) + " >>";
    }
    if (insideWords) {
      firstContent += "BT /F1 14 Tf 72 680 Td (" + insideText + ") Tj ET\n";
    }
    if (rightSide) {
      firstContent += "BT /F1 14 Tf 400 680 Td (Right side) Tj ET\n";
    }
    firstContent += "BT /F1 14 Tf 72 600 Td (Below the region) Tj ET\n";
    if (padding > 0) {
      b.addStream("", std::string(padding, 'x'));
    }
    const std::string resources =
        "<< /Font << /F1 " + PdfBuilder::ref(font) + " >>" + xobjects + " >>";
    int pages = b.reserve();
    int first = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) + " /MediaBox " +
                      firstMediaBox + " /Resources " + resources + " /Contents " +
                      PdfBuilder::ref(b.addStream("", firstContent)) + " >>");
    int note =
        b.add("<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] /Contents (A note) >>");
    int second = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
                       " /MediaBox [0 0 612 792] /Resources " + resources + " /Contents " +
                       PdfBuilder::ref(b.addStream(
                           "", "BT /F1 14 Tf 72 700 Td (" + secondPageText + ") Tj ET\n")) +
                       " /Annots [" + PdfBuilder::ref(note) + "] >>");
    b.set(pages, "<< /Type /Pages /Kids [" + PdfBuilder::ref(first) + " " +
                     PdfBuilder::ref(second) + "] /Count 2 >>");
    return b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>"));
  }
};

// The region over "Inside words" (and the shape or image) on page 0: x 0.1 to 0.5, y 0.1
// to 0.2 of the page from the top.
inline RegionSelection insideRegion(std::int64_t page = 0) {
  return RegionSelection::rectangle(page, Point{0.1, 0.1}, Point{0.5, 0.2}, std::nullopt, true,
                                    false);
}

// One run in a fresh folder: in.pdf, out.pdf and out.record.json.
struct RunFolder {
  TempDir dir;
  std::filesystem::path in;
  std::filesystem::path out = dir.path() / "out.pdf";
  std::filesystem::path recordFile = dir.path() / "out.record.json";

  explicit RunFolder(const RegionDocument& document) : in(dir.write("in.pdf", document.build())) {}

  std::filesystem::path variant(const std::string& name, const RegionDocument& document) const {
    return dir.write(name, document.build());
  }
  std::optional<VerificationRecord> record() const {
    if (!std::filesystem::exists(recordFile)) {
      return std::nullopt;
    }
    return VerificationRecordCoding::decode(readFile(recordFile)).record;
  }
  // Files other than in.pdf, the variants and the run's two files: temporary leftovers.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.find("tmp") != std::string::npos) {
        names.push_back(name);
      }
    }
    return names;
  }
};

}  // namespace velkano::testing
