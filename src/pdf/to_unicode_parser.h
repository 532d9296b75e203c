#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/qpdf_document.h"

namespace velkano {

// Character code to Unicode text (UTF-8).
using ToUnicodeMap = std::map<std::int64_t, std::string>;

// How a map whose entries disagree, or whose data ends inside a section, is read: `standard`
// as PDFium's page text reads it (every range over every bfchar entry, an unfinished section
// dropped), `asWritten` as the entries stand in the file (each entry over the ones before it,
// an unfinished last section read up to where the data ends), the way poppler reads it. The
// two give the same map for every map without such faults.
enum class ToUnicodeReading { standard, asWritten };

// Reads the bfchar and bfrange sections of a /ToUnicode CMap. Never fails.
struct ToUnicodeParser {
  // bfrange entries define codes up to this one only (no lookup asks for more); a range
  // reaching past it is cut there.
  static constexpr std::int64_t maxRangeCode = 0xFFFF;
  // A destination holds at most this many bytes (256 UTF-16 units, the most a CMap's
  // destination string may hold); a longer one is cut there. Without the cut a bfrange over
  // every code repeats its destination 65,536 times, so a short stream could fill gigabytes.
  static constexpr std::size_t maxDestinationBytes = 512;

  static ToUnicodeMap parse(std::string_view data);
  static ToUnicodeMap parse(std::string_view data, ToUnicodeReading reading);
  // The map as its entries stand in the file (ToUnicodeReading::asWritten).
  static ToUnicodeMap parseAsWritten(std::string_view data);
  // Bytes of a run of hexadecimal digits (odd counts padded with a trailing "0").
  static std::optional<Bytes> hexBytes(std::string_view text);
  // Bytes read as UTF-16 big-endian, ill-formed units replaced by U+FFFD; UTF-8 result.
  static std::string utf16BE(std::string_view bytes);
};

}  // namespace velkano
