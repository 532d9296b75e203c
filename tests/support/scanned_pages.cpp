/*
 * Draws text lines as dark blocks on noisy gray paper, compresses the samples into a PDF image and
 * lays invisible text over it. The blocks and the text layer both take their positions from the
 * kScan constants, so a change to the layout has to keep the two in step. Images and fonts go into
 * the caller's builder, and the page built from them refers to them by number, so the document
 * must be finished with that same builder.
 */
#include "support/scanned_pages.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace velkano::testing {

namespace {

constexpr double kCharWidth = 0.6 * kScanFontSize;
constexpr double kDescent = 0.2 * kScanFontSize;
constexpr double kAscent = 0.7 * kScanFontSize;

// std::to_string writes six decimals, so 612 arrives as "612.000000" and leaves as "612", while
// 0.5 leaves as "0.5".
std::string number(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  return text;
}

std::string deflated(const std::string& raw) {
  // compressBound is the worst-case size, so the buffer cannot be too small. compress2 then
  // overwrites size with the bytes really used, and the string is cut to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                6) != Z_OK) {
    throw std::runtime_error("scanned page: deflate failed");
  }
  out.resize(size);
  return out;
}

// The gray samples, top row first: paper around 235 with noise, printed characters as dark
// blocks with a gap between them.
std::string samples(const ScannedPage& page, int width, int height) {
  std::string raw(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), '\0');
  std::uint32_t state = page.seed * 2654435761u + 12345u;
  for (char& sample : raw) {
    state = state * 1664525u + 1013904223u;
    // The top byte modulo 16 keeps the paper within 228..243.
    sample = static_cast<char>(static_cast<unsigned char>(228 + ((state >> 24) % 16)));
  }
  const double perPoint = page.dpi / 72.0;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    const std::string& line = page.lines[i];
    for (std::size_t k = 0; k < line.size(); ++k) {
      if (line[k] == ' ') {
        continue;
      }
      Rect box = scannedTextBox(static_cast<int>(i), static_cast<int>(k), 1).insetBy(1, 0);
      const int x0 = std::max(0, static_cast<int>(box.minX() * perPoint));
      const int x1 = std::min(width, static_cast<int>(box.maxX() * perPoint));
      const int y0 = std::max(0, static_cast<int>((page.height - box.maxY()) * perPoint));
      const int y1 = std::min(height, static_cast<int>((page.height - box.minY()) * perPoint));
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          unsigned char& s = reinterpret_cast<unsigned char&>(
              raw[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)]);
          // Paper of 228..243 becomes ink of 28..43. Character boxes must not overlap, since a
          // second subtraction would wrap around to a light value.
          s = static_cast<unsigned char>(s - 200);
        }
      }
    }
  }
  return raw;
}

}  // namespace

Rect scannedTextBox(int line, int first, int count) {
  const double baseline = kScanTop - line * kScanLeading;
  return Rect{kScanLeft + first * kCharWidth, baseline - kDescent, count * kCharWidth,
              kDescent + kAscent};
}

SimplePage scannedPage(PdfBuilder& b, const ScannedPage& page) {
  const int width = std::max(1, static_cast<int>(std::lround(page.width * page.dpi / 72.0)));
  const int height = std::max(1, static_cast<int>(std::lround(page.height * page.dpi / 72.0)));
  const int image = b.addStream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                                    " /Height " + std::to_string(height) +
                                    " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter "
                                    "/FlateDecode",
                                deflated(samples(page, width, height)));
  const int font =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
  std::string content = "q " + number(page.width) + " 0 0 " + number(page.height) +
                        " 0 0 cm /Im0 Do Q\nBT 3 Tr /F1 " + number(kScanFontSize) + " Tf " +
                        number(kScanLeft) + " " + number(kScanTop) + " Td " + number(kScanLeading) +
                        " TL\n";
  // Lines go into the PDF string unescaped, and T* moves down by the TL leading, so an empty line
  // still takes up its place.
  for (const std::string& line : page.lines) {
    content += "(" + line + ") Tj T*\n";
  }
  content += "ET";
  SimplePage out;
  out.content = content;
  out.resources = "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> /XObject << /Im0 " +
                  PdfBuilder::ref(image) + " >> >>";
  out.mediaBox = "[0 0 " + number(page.width) + " " + number(page.height) + "]";
  return out;
}

std::string scannedDocument(const std::vector<ScannedPage>& pages) {
  PdfBuilder b;
  std::vector<SimplePage> built;
  built.reserve(pages.size());
  for (const ScannedPage& page : pages) {
    built.push_back(scannedPage(b, page));
  }
  return buildSimpleDocument(b, built);
}

}  // namespace velkano::testing
