#pragma once

// Renders one page with poppler's pdftoppm (100 dpi, 8-bit gray) for pixel comparisons.

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace velkano::testing {

struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row by row, top row first
  bool valid() const { return width > 0 && height > 0; }
  std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

inline std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Page `page` (1-based) at 100 dpi; an invalid image when pdftoppm fails.
inline GrayImage renderGray(const std::filesystem::path& pdf, int page) {
  std::string n = std::to_string(page);
  std::string command = "pdftoppm -q -r 100 -gray -f " + n + " -l " + n + " " +
                        shellQuoted(pdf.string()) + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return {};
  }
  std::string data;
  std::array<char, 65536> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    data.append(buffer.data(), got);
  }
  ::pclose(pipe);
  // Binary PGM: "P5" width height maxval, single whitespace, then the samples.
  GrayImage image;
  std::size_t pos = 0;
  auto nextField = [&]() -> std::string {
    while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) {
      ++pos;
    }
    std::size_t start = pos;
    while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) {
      ++pos;
    }
    return data.substr(start, pos - start);
  };
  if (nextField() != "P5") {
    return {};
  }
  int w = std::atoi(nextField().c_str());
  int h = std::atoi(nextField().c_str());
  nextField();  // maxval 255
  ++pos;
  std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (w <= 0 || h <= 0 || data.size() < pos + size) {
    return {};
  }
  image.width = w;
  image.height = h;
  image.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                      data.begin() + static_cast<std::ptrdiff_t>(pos + size));
  return image;
}

// Pixel (x, y) of a 100 dpi rendering for a point in PDF space of a page `pageHeight` high.
inline std::array<int, 2> pixelOf(double x, double y, double pageHeight) {
  return {static_cast<int>(x * 100 / 72), static_cast<int>((pageHeight - y) * 100 / 72)};
}

}  // namespace velkano::testing
