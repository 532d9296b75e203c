#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/pdf_builder.h"

namespace velkano::bench {

namespace {
constexpr int kLinesPerPage = 50;
}  // namespace

std::string fontFileBytes() {
  const std::filesystem::path ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  return std::filesystem::exists(ttf) ? velkano::testing::readFile(ttf) : std::string();
}

std::string longTextDocument(int pageCount) {
  using velkano::testing::PdfBuilder;
  PdfBuilder b;
  const std::string ttf = fontFileBytes();
  int font = 0;
  if (ttf.empty()) {
    font =
        b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  } else {
    std::string widths;
    for (int c = 32; c <= 126; ++c) {
      widths += c == 32 ? "318 " : "612 ";
    }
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
    for (int line = 0; line < kLinesPerPage; ++line) {
      std::string text = "Line " + std::to_string(line) + " of page " + std::to_string(p) +
                         ": the quick brown fox jumps over the lazy dog";
      if (line == 20) {
        text += std::string(" ") + kLongDocumentTerm + " figures";
      }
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

long statusKB(const char* field) {
  const std::string status = velkano::testing::readFile("/proc/self/status");
  const std::size_t at = status.find(field);
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

bool resetPeakRSS() {
  std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fputs("5", file) >= 0;
  return std::fclose(file) == 0 && written;
}

}  // namespace velkano::bench
