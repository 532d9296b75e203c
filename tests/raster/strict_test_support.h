#pragma once

// Fixtures and independent checks shared by the Strict rasterizer tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/page_geometry.h"
#include "pdf/pdfium_renderer.h"
#include "support/external_tools.h"
#include "support/pdf_builder.h"

namespace velkano::testing {

inline constexpr double kStrictScale = 200.0 / 72.0;

// Page `page` of `file` rendered as the rasterizer renders (rotation 0, media box, 200 dpi);
// an empty canvas when PDFium cannot.
inline RgbaCanvas renderPage(const std::filesystem::path& file, std::int64_t page, Rect media) {
  RgbaCanvas canvas;
  std::optional<PixelSize> size =
      RgbaCanvas::scaledSize(media.width, media.height, kStrictScale, PixelRounding::truncate);
  if (!size) {
    return canvas;
  }
  PDFiumPageRequest request;
  request.pageIndex = page;
  request.render = PDFiumRenderSpec{media, kStrictScale, *size};
  PDFiumRenderer::visitPages(
      file, {request}, [&](PDFiumPageContent& content) { canvas = std::move(content.canvas); });
  return canvas;
}

// The red value of the bitmap pixel where page point (x, y) lands; -1 outside.
inline int redAt(const RgbaCanvas& canvas, const Rect& media, double x, double y) {
  const std::uint8_t* p = canvas.pixel(static_cast<int>((x - media.minX()) * kStrictScale),
                                       static_cast<int>((y - media.minY()) * kStrictScale));
  return p == nullptr ? -1 : p[0];
}

// Whether `needle` occurs anywhere in the file once qpdf has written it with every stream
// uncompressed and no object streams.
inline bool survivesInQdf(const std::filesystem::path& pdf, const std::string& needle) {
  const std::filesystem::path qdf = pdf.parent_path() / (pdf.stem().string() + ".qdf.pdf");
  CommandResult result = runCommand("qpdf --qdf --object-streams=disable " +
                                    shellQuoted(pdf.string()) + " " + shellQuoted(qdf.string()));
  if (result.exitStatus != 0 && result.exitStatus != 3) {
    return true;  // unreadable: assume the worst
  }
  const std::string bytes = readFile(qdf);
  std::filesystem::remove(qdf);
  return bytes.find(needle) != std::string::npos;
}

// The files in a folder, by name.
inline std::vector<std::string> folderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace velkano::testing
