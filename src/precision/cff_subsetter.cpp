/*
 * Reduces a CFF font, bare or inside an OpenType file, to the glyphs whose names are asked for.
 * Glyphs keep their numbers: a dropped one only loses its outline, so the charset, the encoding
 * and the other OpenType tables stay valid as they are. glyphNames() turns character codes into
 * the names that subset() takes in its request. The CFF is then rebuilt in a fixed order, with the
 * Top DICT written once to learn its length and again with the new offsets. Input that does not
 * fit the expected structure gives no result instead of a partial font.
 */
#include "precision/cff_subsetter.h"

#include <limits>

#include "precision/cff_tables.h"
#include "precision/sfnt_bytes.h"

namespace velkano {

namespace {

// The Type 2 operator that ends a charstring; alone it is a complete glyph that draws nothing.
constexpr char kEndchar = 0x0E;
constexpr std::size_t kMinGlyphs = 2;
constexpr std::size_t kMaxGlyphs = 65534;

// The name of a glyph by its SID, or none.
std::optional<std::string_view> sidName(std::uint32_t sid, const CFFSubsetter::Index& strings) {
  const auto standard = CFFTables::standardStrings();
  if (sid < standard.size()) {
    return standard[sid];
  }
  // SIDs go on from the standard strings into the font's own String INDEX, so the first number
  // past the standard ones is object 0 there.
  const std::size_t custom = sid - standard.size();
  if (custom < strings.objects.size()) {
    return strings.objects[custom];
  }
  return std::nullopt;
}

// Bytes the custom Encoding block at pos occupies (formats 0 and 1), or none.
std::optional<std::size_t> encodingLength(std::string_view cff, std::size_t pos) {
  const auto format = SfntBytes::u8(cff, pos);
  const auto count = SfntBytes::u8(cff, pos + 1);
  // The high bit of the format byte announces supplemental codes, so an encoding with a supplement
  // is refused here too.
  if (!format || !count || *format > 1) {
    return std::nullopt;
  }
  // Format 0 stores one byte per code and format 1 two bytes per range, after the format and count
  // bytes: three ranges take 2 + 2 * 3 = 8 bytes.
  const std::size_t length = 2 + (*format == 0 ? 1u : 2u) * *count;
  if (!SfntBytes::fits(cff, pos, length)) {
    return std::nullopt;
  }
  return length;
}

// The Private DICT with its local Subrs, as it goes into the output. The bytes between the
// end of the DICT and the Subrs INDEX are written as zeros: whatever lay there (possibly
// charstrings of dropped glyphs) must not be carried over.
std::optional<Bytes> privateBlock(std::string_view cff, std::int64_t size, std::int64_t offset) {
  // The signs are tested first, because a negative number cast to size_t would become a huge one.
  if (size < 0 || offset < 0 ||
      !SfntBytes::fits(cff, static_cast<std::size_t>(offset), static_cast<std::size_t>(size))) {
    return std::nullopt;
  }
  const auto start = static_cast<std::size_t>(offset);
  const auto dictSize = static_cast<std::size_t>(size);
  const auto dict = CFFSubsetter::parseDict(cff.substr(start, dictSize));
  if (!dict) {
    return std::nullopt;
  }
  // The DICT is copied byte for byte. Its Subrs offset counts from the start of the DICT itself,
  // so it stays right wherever the block is placed, as long as the distance to the Subrs is kept.
  Bytes block(cff.substr(start, dictSize));
  const auto subrs = CFFSubsetter::operand(*dict, CFFSubsetter::opSubrs, 0);
  if (!subrs) {
    return block;
  }
  // Local Subrs that overlap the DICT or lie before it cannot be carried along the DICT.
  if (*subrs < size || static_cast<std::uint64_t>(*subrs) > cff.size() - start) {
    return std::nullopt;
  }
  const auto index = CFFSubsetter::readIndex(cff, start + static_cast<std::size_t>(*subrs));
  if (!index) {
    return std::nullopt;
  }
  // With a DICT of 20 bytes and Subrs at 30, ten zeros put the INDEX at 30 again.
  block.append(index->start - (start + dictSize), '\0');
  block.append(cff.substr(index->start, index->end - index->start));
  return block;
}

std::string_view slice(std::string_view data, const CFFSubsetter::Index& index) {
  return data.substr(index.start, index.end - index.start);
}

// Puts a plain integer in place of an operand, without raw bytes, so writeDict encodes it from the
// value in five bytes. Does nothing when the operator or the operand is missing.
void setOperand(std::vector<CFFSubsetter::DictEntry>& entries,
                int op,
                std::size_t index,
                std::size_t value) {
  for (auto& entry : entries) {
    if (entry.op == op && index < entry.operands.size()) {
      entry.operands[index] =
          CFFSubsetter::DictOperand{Bytes(), static_cast<std::int64_t>(value), false};
    }
  }
}

std::optional<Bytes> topDictIndex(const std::vector<CFFSubsetter::DictEntry>& entries) {
  const Bytes dict = CFFSubsetter::writeDict(entries);
  // writeIndex copies the bytes into its result, so the view of the local dict need not last
  // longer than this call.
  return CFFSubsetter::writeIndex({std::string_view(dict)});
}

}  // namespace

// Finds the glyph name for each code, looking in differences before the base encoding. One code
// without a name makes the whole result absent, because a set with a name missing would blank a
// glyph that is in use. Under an encoding name not known here, differences must cover all the
// codes.
std::optional<std::set<std::string>> CFFSubsetter::glyphNames(
    const std::set<int>& codes,
    std::string_view encodingName,
    const std::map<int, std::string>& differences) {
  if (!encodingName.empty() && encodingName.front() == '/') {
    encodingName.remove_prefix(1);
  }
  const std::map<int, std::string_view>* table = nullptr;
  if (encodingName == "WinAnsiEncoding") {
    table = &CFFTables::winAnsi();
  } else if (encodingName.empty() || encodingName == "StandardEncoding") {
    table = &CFFTables::standard();
  }
  std::set<std::string> names;
  for (const int code : codes) {
    if (const auto named = differences.find(code); named != differences.end()) {
      names.insert(named->second);
      continue;
    }
    if (table == nullptr) {
      return std::nullopt;
    }
    const auto entry = table->find(code);
    if (entry == table->end()) {
      return std::nullopt;
    }
    names.emplace(entry->second);
  }
  return names;
}

std::optional<Bytes> CFFSubsetter::subset(std::string_view program, const Request& request) {
  if (program.size() < 4) {
    return std::nullopt;
  }
  // "OTTO" is the tag of an OpenType file with CFF outlines; other data are taken as a bare CFF.
  if (program.substr(0, 4) == "OTTO") {
    return subsetOpenType(program, request.glyphNames, request.cidKeyed);
  }
  return subsetCFF(program, request.glyphNames, request.cidKeyed);
}

std::optional<Bytes> CFFSubsetter::subsetCFF(std::string_view cff,
                                             const std::set<std::string>& glyphNames,
                                             bool cidKeyed) {
  // Glyphs are chosen by name, and a CID-keyed font has CIDs instead of names. The first byte is
  // the major version of the format.
  if (cidKeyed || cff.size() < 4 || cff[0] != 1) {
    return std::nullopt;
  }
  const std::size_t headerSize = static_cast<unsigned char>(cff[2]);
  if (headerSize < 4 || headerSize > cff.size()) {
    return std::nullopt;
  }
  // The four INDEXes follow each other without offsets of their own, so each is found only through
  // the end of the one before. A failure passes down the chain, and testing globalSubrs covers all
  // four.
  const auto names = readIndex(cff, headerSize);
  const auto topDicts = names ? readIndex(cff, names->end) : std::nullopt;
  const auto strings = topDicts ? readIndex(cff, topDicts->end) : std::nullopt;
  const auto globalSubrs = strings ? readIndex(cff, strings->end) : std::nullopt;
  if (!globalSubrs || names->objects.size() != 1 || topDicts->objects.size() != 1) {
    return std::nullopt;
  }
  auto top = parseDict(topDicts->objects[0]);
  if (!top) {
    return std::nullopt;
  }
  for (const auto& entry : *top) {
    // These operators belong to CID-keyed fonts, so the font is refused even when the caller did
    // not say it was one.
    if (entry.op == opROS || entry.op == opFDArray || entry.op == opFDSelect) {
      return std::nullopt;
    }
    // The placeholder outline is a Type 2 charstring, so another type cannot be mixed with it; a
    // missing entry means type 2.
    if (entry.op == opCharstringType && operand(*top, opCharstringType, 0) != 2) {
      return std::nullopt;
    }
  }

  const std::int64_t charsetOffset = operand(*top, opCharset, 0).value_or(0);
  const std::int64_t encodingOffset = operand(*top, opEncoding, 0).value_or(0);
  const auto charStringsOffset = operand(*top, opCharStrings, 0);
  // Charset offsets 0 to 2 stand for predefined charsets, which have no bytes in the font to read.
  // A missing entry counts as 0 and is refused with them.
  if (!charStringsOffset || *charStringsOffset < 0 || charsetOffset < 3 ||
      static_cast<std::uint64_t>(charsetOffset) >= cff.size()) {
    return std::nullopt;
  }
  const auto charStrings = readIndex(cff, static_cast<std::size_t>(*charStringsOffset));
  if (!charStrings || charStrings->objects.size() < kMinGlyphs ||
      charStrings->objects.size() > kMaxGlyphs) {
    return std::nullopt;
  }
  const std::size_t glyphCount = charStrings->objects.size();
  const auto charset = readCharset(cff, static_cast<std::size_t>(charsetOffset), glyphCount);
  if (!charset) {
    return std::nullopt;
  }

  // Outlines: the kept glyphs' charstrings, endchar for every other glyph.
  const std::string_view endchar(&kEndchar, 1);
  std::vector<std::string_view> outlines(glyphCount, endchar);
  // Glyph 0 is kept whatever names are asked for, as it is what a viewer shows for a missing
  // glyph.
  outlines[0] = charStrings->objects[0];
  for (std::size_t glyph = 1; glyph < glyphCount; ++glyph) {
    const auto name = sidName(charset->sids[glyph], *strings);
    // A glyph whose SID has no string cannot be asked for by name and loses its outline.
    if (name && glyphNames.contains(std::string(*name))) {
      outlines[glyph] = charStrings->objects[glyph];
    }
  }
  const auto newCharStrings = writeIndex(outlines);

  // Local and global subroutines are carried over whole. Charstrings call them by a number whose
  // bias depends on how many there are, so removing some would redirect the calls in the kept
  // outlines.
  std::optional<Bytes> privateData;
  const auto privateSize = operand(*top, opPrivate, 0);
  const auto privateOffset = operand(*top, opPrivate, 1);
  if (privateSize && privateOffset) {
    privateData = privateBlock(cff, *privateSize, *privateOffset);
    if (!privateData) {
      return std::nullopt;
    }
  }
  std::string_view encoding;
  // 0 and 1 name predefined encodings, not positions; they take no space in the output and their
  // operand stays as it is.
  if (encodingOffset > 1) {
    const auto length = encodingLength(cff, static_cast<std::size_t>(encodingOffset));
    if (static_cast<std::uint64_t>(encodingOffset) >= cff.size() || !length) {
      return std::nullopt;
    }
    encoding = cff.substr(static_cast<std::size_t>(encodingOffset), *length);
  }
  const std::string_view charsetBytes =
      cff.substr(static_cast<std::size_t>(charsetOffset), charset->length);

  // Every offset of the Top DICT takes five bytes (it is never negative), so the DICT's
  // length is known before the offsets in it are set.
  const auto plannedTop = topDictIndex(*top);
  if (!newCharStrings || !plannedTop) {
    return std::nullopt;
  }
  // Positions add up in the order in which the parts are appended below. A 4-byte header, names of
  // 10, a Top DICT INDEX of 40, and strings and global Subrs of 2 each put the encoding at 58; if
  // it has 20 bytes, the charset starts at 78.
  std::size_t pos = headerSize + slice(cff, *names).size() + plannedTop->size() +
                    slice(cff, *strings).size() + slice(cff, *globalSubrs).size();
  const std::size_t encodingAt = pos;
  pos += encoding.size();
  const std::size_t charsetAt = pos;
  pos += charsetBytes.size();
  const std::size_t privateAt = pos;
  pos += privateData ? privateData->size() : 0;
  const std::size_t charStringsAt = pos;
  const std::size_t total = pos + newCharStrings->size();
  // A five-byte DICT integer is signed, so an offset above 2^31 - 1 would read back as negative.
  if (total > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  if (encodingOffset > 1) {
    setOperand(*top, opEncoding, 0, encodingAt);
  }
  setOperand(*top, opCharset, 0, charsetAt);
  setOperand(*top, opCharStrings, 0, charStringsAt);
  if (privateData) {
    // Only the offset changes. Operand 0 is the size of the DICT alone, without the Subrs behind
    // it, and the DICT was copied at its old length.
    setOperand(*top, opPrivate, 1, privateAt);
  }
  const auto finalTop = topDictIndex(*top);
  // Another length would shift everything behind the Top DICT away from the offsets just set.
  if (!finalTop || finalTop->size() != plannedTop->size()) {
    return std::nullopt;
  }

  Bytes out;
  out.reserve(total);
  out.append(cff.substr(0, headerSize));
  out.append(slice(cff, *names));
  out.append(*finalTop);
  out.append(slice(cff, *strings));
  out.append(slice(cff, *globalSubrs));
  out.append(encoding);
  out.append(charsetBytes);
  if (privateData) {
    out.append(*privateData);
  }
  out.append(*newCharStrings);
  if (out.size() != total) {
    return std::nullopt;
  }
  return out;
}

// Walks the table directory, which has a 12-byte header and 16-byte records, subsets the CFF table
// and passes the other tables on unchanged. Absent when a table lies outside the file or the CFF
// table cannot be subset.
std::optional<Bytes> CFFSubsetter::subsetOpenType(std::string_view font,
                                                  const std::set<std::string>& glyphNames,
                                                  bool cidKeyed) {
  const auto numTables = SfntBytes::u16(font, 4);
  // Proves that the whole directory is present, which the unchecked reads of the records below
  // depend on.
  if (font.size() < 12 || !numTables || *numTables < 1 ||
      !SfntBytes::fits(font, 12, 16 * static_cast<std::size_t>(*numTables))) {
    return std::nullopt;
  }
  std::vector<Table> tables;
  bool hasCFF = false;
  for (std::size_t i = 0; i < *numTables; ++i) {
    const std::size_t record = 12 + 16 * i;
    const std::string tag(font.substr(record, 4));
    const std::size_t offset = *SfntBytes::u32(font, record + 8);
    const std::size_t length = *SfntBytes::u32(font, record + 12);
    if (!SfntBytes::fits(font, offset, length)) {
      return std::nullopt;
    }
    // Tables that hold glyph bitmaps are left out whole, since copying them would keep pictures of
    // dropped glyphs.
    if (SfntBytes::holdsGlyphBitmaps(tag)) {
      continue;
    }
    Bytes bytes(font.substr(offset, length));
    if (tag == "CFF ") {
      auto subsetBytes = subsetCFF(bytes, glyphNames, cidKeyed);
      if (!subsetBytes) {
        return std::nullopt;
      }
      bytes = std::move(*subsetBytes);
      hasCFF = true;
    }
    tables.emplace_back(tag, std::move(bytes));
  }
  // An OpenType file without a "CFF " table has no outlines that could be subset here.
  if (!hasCFF) {
    return std::nullopt;
  }
  // The old offsets and checksums are not handed on: the CFF table has changed and others may be
  // gone.
  return writeSFNT(*SfntBytes::u32(font, 0), std::move(tables));
}

}  // namespace velkano
