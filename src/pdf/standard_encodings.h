#pragma once

namespace velkano {

// Byte -> glyph name of the named base encodings of simple fonts; nullptr where a byte has
// no glyph. Generated (standard_encodings_table.cpp): StandardEncoding from the codes of
// Adobe's Times-Roman AFM, MacRomanEncoding from Mac OS Roman restricted to the Latin text
// glyphs of the standard fonts.
extern const char* const kStandardEncodingNames[256];
extern const char* const kMacRomanEncodingNames[256];

}  // namespace velkano
