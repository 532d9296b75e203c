#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/object_id.h"
#include "pdf/qpdf_document.h"
#include "pdf/standard_font_metrics.h"
#include "pdf/to_unicode_parser.h"

namespace velkano {

// One character code of a shown string.
struct Glyph {
  std::int64_t code = 0;   // one byte (simple fonts) or two bytes big-endian (Type0)
  Bytes codeBytes;         // the bytes of the code as they stood in the string
  std::string unicode;     // UTF-8, never empty: U+FFFD when nothing maps
  std::int64_t width = 0;  // thousandths of an em, truncated toward zero
  // What `width` dropped of the width as written (555.6 is 555 and 0.6): the glyph's advance
  // is width + widthFraction, to the precision the file gave.
  double widthFraction = 0;
};

// A font dictionary read once into what the text engines need: code -> Unicode text and
// advance width. Immutable after construction; holds no reference to the document.
class FontDecoder {
 public:
  // Never fails: a handle that is not a font dictionary gives the defaults. `reading` is how
  // a ToUnicode map whose entries disagree or whose data ends early is read.
  FontDecoder(ObjectHandle font,
              const QPDFDocument& document,
              ToUnicodeReading reading = ToUnicodeReading::standard);

  std::vector<Glyph> decode(std::string_view bytes) const;
  // Width of the first scalar of `unicode` in the standard font, when there is one.
  std::optional<std::int64_t> standardWidth(std::string_view unicode) const;

  const ObjectID& objectID() const { return objectID_; }
  const std::string& subtype() const { return subtype_; }
  const std::string& base() const { return base_; }
  bool hasToUnicode() const { return hasToUnicode_; }
  const std::map<std::int64_t, std::string>& differences() const { return differences_; }
  const std::map<std::int64_t, std::int64_t>& widths() const { return widths_; }
  std::int64_t defaultWidth() const { return defaultWidth_; }
  bool isType0() const { return isType0_; }
  bool isType3() const { return isType3_; }
  const std::string& encodingName() const { return encodingName_; }
  bool embedded() const { return embedded_; }
  bool hasFontFile3() const { return hasFontFile3_; }
  bool reliable() const { return reliable_; }
  // Readers place this font's glyphs apart: a /Widths array whose /FirstChar lies outside 0 to
  // 255 is given up by PDFium (every code advances by nothing), read from code 0 by others, and
  // from the code it names here; where a page draws its glyphs depends on the reader.
  bool widthsInDoubt() const { return widthsInDoubt_; }
  // The advance width (thousandths of an em) of the font's space: the width of a code whose
  // text is U+0020 (for a simple font code 32 when it is one); absent when none maps there.
  std::optional<std::int64_t> spaceWidth() const { return spaceWidth_; }
  double ascent() const { return ascent_; }
  double descent() const { return descent_; }
  // The standard-font metrics used for an unembedded standard font without widths.
  const StandardFontTable* standardFont() const { return standardFont_; }
  const ToUnicodeMap& tounicode() const { return tounicode_; }

 private:
  void readToUnicode(ObjectHandle font, const QPDFDocument& doc, ToUnicodeReading reading);
  void readType0(ObjectHandle font, const QPDFDocument& doc, OptHandle& descriptor);
  void readSimple(ObjectHandle font, const QPDFDocument& doc);
  void readDescriptor(OptHandle descriptor, const QPDFDocument& doc);
  void chooseStandardFont();
  void decideReliable();
  void findSpaceWidth();
  std::string simpleUnicode(std::int64_t code) const;
  struct SimpleGlyph {
    std::string unicode;
    std::int64_t width = 0;
    double fraction = 0;
  };
  SimpleGlyph simpleGlyph(std::int64_t code) const;

  ObjectID objectID_;
  std::string subtype_;
  std::string base_;
  bool hasToUnicode_ = false;
  std::map<std::int64_t, std::string> differences_;
  std::map<std::int64_t, std::int64_t> widths_;
  std::map<std::int64_t, double> widthFractions_;  // codes whose width is no whole number
  std::int64_t defaultWidth_ = 500;
  double defaultWidthFraction_ = 0;
  bool isType0_ = false;
  bool isType3_ = false;
  std::string encodingName_;
  bool embedded_ = false;
  bool hasFontFile3_ = false;
  bool reliable_ = false;
  bool widthsInDoubt_ = false;
  std::optional<std::int64_t> spaceWidth_;
  double ascent_ = 800;
  double descent_ = -200;
  const StandardFontTable* standardFont_ = nullptr;
  ToUnicodeMap tounicode_;
  // Simple fonts: the text and width of every code 0..255, made when the font is read.
  std::vector<SimpleGlyph> simpleGlyphs_;
};

}  // namespace velkano
