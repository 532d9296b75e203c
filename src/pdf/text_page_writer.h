#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velkano {

class QPDFDocument;

// Pages of plain text set in three of the standard 14 fonts (Helvetica, Helvetica-Bold,
// Courier; /WinAnsiEncoding, not embedded), one content stream per page, written with qpdf.
// Measuring uses the fonts' built-in metrics only, so the same text gives the same pages and
// the same bytes on every machine: no date, nothing random.
//
// Text goes in as UTF-8 and is NFC-normalised; each code point that /WinAnsiEncoding cannot
// show, or that the fonts' built-in metrics have no width for, is measured and drawn as "?"
// (CJK, emoji, control characters, an uncomposed combining mark, the no-break space, the soft
// hyphen, the euro sign). `shown` texts below are such WinAnsi bytes, from showable().
class TextPageWriter {
 public:
  enum class Face { helvetica, helveticaBold, courier };
  // Line height of every font, in multiples of its size.
  static constexpr double kLineHeight = 1.2;
  // The baseline of a line below the line's top, in multiples of the font size: inside the
  // line for accented capitals and descenders of all three fonts.
  static constexpr double kBaseline = 0.95;

  // An empty document whose pages will be width × height points; throws QPDFError.
  TextPageWriter(double width, double height);
  ~TextPageWriter();
  TextPageWriter(const TextPageWriter&) = delete;
  TextPageWriter& operator=(const TextPageWriter&) = delete;

  // /Title and /Creator of the document information, as text strings.
  void setInfo(std::string_view title, std::string_view creator);
  // Ends the open page, if any, and opens the next one.
  void beginPage();
  // One line of text whose top lies `top` points below the page's top edge, at `x` from its
  // left edge, in gray level `gray` (0 black, 1 white).
  void drawLine(Face face, double size, double gray, double x, double top, std::string_view shown);
  // Ends the open page, if any.
  void endPage();
  std::size_t pageCount() const { return pages_; }
  // Ends the open page and writes the document (QPDFDocument::write: deterministic ID,
  // synced temporary file, rename); throws QPDFError.
  void write(const std::filesystem::path& url);

  static std::string showable(std::string_view utf8);
  // Advance width of shown bytes at a size, in points.
  static double width(Face face, double size, std::string_view shown);
  // The text broken into lines no wider than maxWidth: at spaces where a line would get too
  // wide (the spaces at the break dropped), and between characters inside a word wider than
  // a line. Empty text gives one empty line.
  static std::vector<std::string> wrap(Face face,
                                       double size,
                                       std::string_view shown,
                                       double maxWidth);

 private:
  std::unique_ptr<QPDFDocument> doc_;
  double width_;
  double height_;
  std::uint32_t resources_ = 0;
  bool open_ = false;
  std::string content_;
  std::size_t pages_ = 0;
};

}  // namespace velkano
