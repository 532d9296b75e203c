/*
 * Generates multi-page documents for a requested page count, with a known term placed once on each
 * page. Two of the builders write text pages with PdfBuilder: they reserve the page tree node, add
 * pages that name it as parent, and set its /Kids when all page numbers are known. The third only
 * describes scans and leaves the drawing to scannedDocument.
 */
#include "support/long_documents.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pdf_builder.h"
#include "support/scanned_pages.h"

namespace velkano::testing {

namespace {

constexpr int kLinesPerPage = 50;

// A missing font file gives an empty string, which both longTextDocument and
// longDocumentsEmbedFont take to mean Helvetica, so the two agree.
std::string fontFileBytes() {
  const std::filesystem::path ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  return std::filesystem::exists(ttf) ? readFile(ttf) : std::string();
}

}  // namespace

std::string longTextDocument(int pageCount) {
  PdfBuilder b;
  const std::string ttf = fontFileBytes();
  int font = 0;
  if (ttf.empty()) {
    font =
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  } else {
    std::string widths;
    // One width for each code from 32 to 126, 95 in all, to match /FirstChar and /LastChar below.
    // Viewers advance by these numbers, so all characters but the space are set equally wide.
    for (int c = 32; c <= 126; ++c) {
      widths += c == 32 ? "318 " : "612 ";
    }
    // /Length1 is the font's uncompressed length; the file is stored without a filter, so it
    // equals the stream's length.
    int file = b.addStream("/Length1 " + std::to_string(ttf.size()), ttf);
    int descriptor = b.add(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 " +
        PdfBuilder::ref(file) + " >>");
    font = b.add(
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
        "/FirstChar 32 /LastChar 126 /Widths [" +
        widths + "] /FontDescriptor " + PdfBuilder::ref(descriptor) + " >>");
  }
  const int pages = b.reserve();
  std::string kids;
  for (int p = 0; p < pageCount; ++p) {
    std::string content = "BT /F1 9 Tf 11 TL 54 760 Td\n";
    // With 11 points of leading from y = 760, the last of the 50 lines stands at 760 - 49 * 11 =
    // 221, well on the page.
    for (int line = 0; line < kLinesPerPage; ++line) {
      std::string text = "Line " + std::to_string(line) + " of page " + std::to_string(p) +
                         ": the quick brown fox jumps over the lazy dog";
      if (line == 20) {
        text += std::string(" ") + kLongDocumentTerm + " figures";
      }
      // The text goes into a PDF string unescaped, so it must hold no unbalanced parenthesis and
      // no backslash.
      content += "(" + text + ") Tj T*\n";
    }
    content += "ET\n";
    const int contents = b.addStream("", content);
    kids += PdfBuilder::ref(b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
                                  " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                                  PdfBuilder::ref(font) + " >> >> /Contents " +
                                  PdfBuilder::ref(contents) + " >>")) +
            " ";
  }
  b.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
  return b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>"));
}

bool longDocumentsEmbedFont() {
  return !fontFileBytes().empty();
}

std::string sharedContentDocument(int pageCount) {
  PdfBuilder b;
  const int font =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const int pages = b.reserve();
  // Numbers from a fixed linear congruential sequence: text that compresses as little as
  // prose, the same in every build.
  std::string content = "BT /F1 5 Tf 6 TL 10 250 Td\n";
  std::uint32_t x = 1;
  // At 6 points of leading from y = 250 the last of the 40 lines stands at 250 - 39 * 6 = 16,
  // still above the bottom edge.
  for (int line = 0; line < 40; ++line) {
    std::string text = line == 12 ? std::string(kLongDocumentTerm) + " " : std::string();
    for (int word = 0; word < 10; ++word) {
      // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on any platform. The
      // shift drops the low bits, which repeat with short periods. From x = 1 the first value is
      // 1103527590, which gives the number 10654.
      x = x * 1103515245u + 12345u;
      text += std::to_string((x >> 8) % 100000) + " ";
    }
    content += "(" + text + ") Tj T*\n";
  }
  content += "ET\n";
  // Added once, outside the page loop, so that the pages refer to the same object number.
  const int contents = b.addStream("", content);
  std::string kids;
  for (int p = 0; p < pageCount; ++p) {
    kids += PdfBuilder::ref(b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
                                  " /MediaBox [0 0 200 260] /Resources << /Font << /F1 " +
                                  PdfBuilder::ref(font) + " >> >> /Contents " +
                                  PdfBuilder::ref(contents) + " >>")) +
            " ";
  }
  b.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
  return b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>"));
}

std::string benchmarkScans(int pages) {
  std::vector<ScannedPage> scans;
  for (int p = 0; p < pages; ++p) {
    ScannedPage scan;
    // Seeds run from 1 up, a different one for each page.
    scan.seed = static_cast<unsigned>(p + 1);
    for (int line = 0; line < 30; ++line) {
      scan.lines.push_back("Line " + std::to_string(line) + " of scan " + std::to_string(p) +
                           (line == 12 ? std::string(" ") + kLongDocumentTerm
                                       : std::string(" with ordinary words")));
    }
    scans.push_back(scan);
  }
  return scannedDocument(scans);
}

}  // namespace velkano::testing
