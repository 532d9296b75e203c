// INDEX, DICT and charset structures of the Compact Font Format.
#include <limits>

#include "precision/cff_subsetter.h"
#include "precision/sfnt_bytes.h"

namespace velkano {

// Reads a two-byte count, a one-byte offset width, count + 1 offsets and then the object data. The
// bytes 00 02 01 01 03 04 followed by "abc" at pos 0 put dataStart at 6, give the objects "ab" and
// "c", and end at 9. The objects are views into data, which must outlive the Index.
std::optional<CFFSubsetter::Index> CFFSubsetter::readIndex(std::string_view data, std::size_t pos) {
  const auto count = SfntBytes::u16(data, pos);
  if (!count) {
    return std::nullopt;
  }
  Index index;
  index.start = pos;
  // An empty INDEX is the count alone, with neither offset width nor offsets behind it.
  if (*count == 0) {
    index.end = pos + 2;
    return index;
  }
  const auto offSize = SfntBytes::u8(data, pos + 2);
  if (!offSize || *offSize < 1 || *offSize > 4) {
    return std::nullopt;
  }
  const std::size_t offsetsAt = pos + 3;
  // There is one offset more than there are objects: the last one marks the end of the last
  // object.
  const std::size_t entries = static_cast<std::size_t>(*count) + 1;
  if (!SfntBytes::fits(data, offsetsAt, entries * *offSize)) {
    return std::nullopt;
  }
  const std::size_t dataStart = offsetsAt + entries * *offSize;
  std::vector<std::size_t> offsets;
  offsets.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t offset = *SfntBytes::unsignedAt(data, offsetsAt + i * *offSize, *offSize);
    // Offsets count from 1, the first data byte. Refusing 0, a decrease or an end beyond the data
    // here is what keeps the subtractions and substr calls below in range.
    if (offset < 1 || (!offsets.empty() && offset < offsets.back()) ||
        !SfntBytes::fits(data, dataStart, offset - 1)) {
      return std::nullopt;
    }
    offsets.push_back(offset);
  }
  index.objects.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    index.objects.push_back(data.substr(dataStart + offsets[i] - 1, offsets[i + 1] - offsets[i]));
  }
  index.end = dataStart + offsets.back() - 1;
  return index;
}

// Writes the layout that readIndex reads, with the narrowest offset width that holds the last
// offset. Absent when there are more than 65535 objects or the last offset needs more than 32
// bits.
std::optional<Bytes> CFFSubsetter::writeIndex(const std::vector<std::string_view>& objects) {
  if (objects.empty()) {
    return Bytes(2, '\0');
  }
  if (objects.size() > 0xFFFF) {
    return std::nullopt;
  }
  std::uint64_t total = 0;
  for (const auto object : objects) {
    total += object.size();
  }
  // The last offset is one past the total: 254 bytes of data give 255 and one-byte offsets, 255
  // bytes give 256 and two-byte offsets.
  const std::uint64_t last = total + 1;
  if (last > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  const std::size_t offSize = last < 0x100 ? 1 : last < 0x10000 ? 2 : last < 0x1000000 ? 3 : 4;
  Bytes out;
  out.reserve(3 + (objects.size() + 1) * offSize + static_cast<std::size_t>(total));
  SfntBytes::putU16(out, static_cast<std::uint32_t>(objects.size()));
  out.push_back(static_cast<char>(offSize));
  std::uint32_t offset = 1;
  SfntBytes::putUnsigned(out, offset, offSize);
  for (const auto object : objects) {
    offset += static_cast<std::uint32_t>(object.size());
    SfntBytes::putUnsigned(out, offset, offSize);
  }
  for (const auto object : objects) {
    out.append(object);
  }
  return out;
}

namespace {

// Length of a real operand starting at pos (the byte 30), through the byte whose high or
// low nibble is 0xF; 0 when the data end first.
std::size_t realLength(std::string_view dict, std::size_t pos) {
  for (std::size_t i = pos + 1; i < dict.size(); ++i) {
    const auto byte = static_cast<unsigned char>(dict[i]);
    if ((byte >> 4) == 0xF || (byte & 0xF) == 0xF) {
      return i - pos + 1;
    }
  }
  return 0;
}

}  // namespace

// Collects operands until an operator byte closes them into an entry, since a DICT puts operands
// before their operator. Operands with no operator behind them at the end are dropped. One
// malformed or reserved byte fails the whole DICT.
std::optional<std::vector<CFFSubsetter::DictEntry>> CFFSubsetter::parseDict(std::string_view dict) {
  std::vector<DictEntry> entries;
  std::vector<DictOperand> operands;
  std::size_t pos = 0;
  while (pos < dict.size()) {
    const int b0 = static_cast<unsigned char>(dict[pos]);
    // Dereferences without a check, so a use must come after a fits() test for that byte.
    const auto byteAt = [&](std::size_t i) { return static_cast<int>(*SfntBytes::u8(dict, i)); };
    std::size_t length = 0;
    std::optional<std::int64_t> value;
    if (b0 >= 32 && b0 <= 246) {
      length = 1;
      // One byte covers -107 (byte 32) to 107 (byte 246).
      value = b0 - 139;
    } else if (b0 >= 247 && b0 <= 254) {
      if (!SfntBytes::fits(dict, pos, 2)) {
        return std::nullopt;
      }
      length = 2;
      // Two bytes continue where one byte stops: 247 0 is 108 and 250 255 is 1131, while 251 0 is
      // -108 and 254 255 is -1131.
      value = b0 <= 250 ? (b0 - 247) * 256 + byteAt(pos + 1) + 108
                        : -(b0 - 251) * 256 - byteAt(pos + 1) - 108;
    } else if (b0 == 28) {
      const auto raw = SfntBytes::u16(dict, pos + 1);
      if (!raw) {
        return std::nullopt;
      }
      length = 3;
      // The cast restores the sign: FF FF is -1, not 65535.
      value = static_cast<std::int16_t>(*raw);
    } else if (b0 == 29) {
      const auto raw = SfntBytes::u32(dict, pos + 1);
      if (!raw) {
        return std::nullopt;
      }
      length = 5;
      value = static_cast<std::int32_t>(*raw);
    } else if (b0 == 30) {
      // A real gets a length but no value; writeDict later repeats its bytes unchanged.
      length = realLength(dict, pos);
      if (length == 0) {
        return std::nullopt;
      }
    } else if (b0 == 12 || b0 <= 21) {
      int op = b0;
      if (b0 == 12) {
        if (!SfntBytes::fits(dict, pos, 2)) {
          return std::nullopt;
        }
        // 3072 is 12 * 256, so the pair 12 7 becomes 3079 and cannot collide with the one-byte
        // operators 0 to 21.
        op = 3072 + byteAt(pos + 1);
      }
      entries.push_back(DictEntry{op, std::move(operands)});
      // A moved-from vector has no specified content, so it is emptied before the next operands
      // are collected.
      operands.clear();
      pos += b0 == 12 ? 2 : 1;
      continue;
    } else {
      return std::nullopt;  // 22-27, 31 and 255 are reserved
    }
    operands.push_back(DictOperand{Bytes(dict.substr(pos, length)), value, b0 == 30});
    pos += length;
  }
  return entries;
}

namespace {

// A negative DICT integer in its shortest form. FreeType's DICT parser builds the 5-byte
// form without sign extension where long has 64 bits (2.12 does), so a negative FontBBox
// corner written that way reads as about +32768 and poppler's anti-aliased glyphs change.
// Offsets are never negative, so their 5-byte slots still keep the DICT's length fixed.
void putNegative(Bytes& out, std::int64_t value) {
  if (value >= -107) {
    out.push_back(static_cast<char>(value + 139));
  } else if (value >= -1131) {
    // -108 gives rest 0 and the bytes 251 0; -1131 gives rest 1023 and the bytes 254 255, the
    // lowest value of this form.
    const auto rest = static_cast<unsigned>(-value - 108);
    out.push_back(static_cast<char>(251 + (rest >> 8)));
    out.push_back(static_cast<char>(rest & 0xFF));
  } else if (value >= std::numeric_limits<std::int16_t>::min()) {
    out.push_back(static_cast<char>(28));
    SfntBytes::putU16(out, static_cast<std::uint16_t>(value));
  } else {
    out.push_back(static_cast<char>(29));
    SfntBytes::putU32(out, static_cast<std::uint32_t>(value));
  }
}

}  // namespace

// Writes an integer of zero or more in five bytes however small it is, so replacing one offset by
// another keeps the DICT's length. Operands without an integer value are copied from their raw
// bytes.
Bytes CFFSubsetter::writeDict(const std::vector<DictEntry>& entries) {
  Bytes out;
  for (const auto& entry : entries) {
    for (const auto& operand : entry.operands) {
      if (operand.intValue && !operand.isReal && *operand.intValue < 0) {
        putNegative(out, *operand.intValue);
      } else if (operand.intValue && !operand.isReal) {
        out.push_back(static_cast<char>(29));
        SfntBytes::putU32(out, static_cast<std::uint32_t>(*operand.intValue));
      } else {
        out.append(operand.raw);
      }
    }
    if (entry.op >= 3072) {
      out.push_back(static_cast<char>(12));
      // The low byte of the operator number is the second byte again: 3079 & 0xFF is 7.
      out.push_back(static_cast<char>(entry.op & 0xFF));
    } else {
      out.push_back(static_cast<char>(entry.op));
    }
  }
  return out;
}

// Lists the SID of each glyph by glyph index and measures the block, format byte included, so that
// it can be copied as it stands. Absent when the format is unknown or the data end before
// glyphCount glyphs are covered.
std::optional<CFFSubsetter::Charset> CFFSubsetter::readCharset(std::string_view data,
                                                               std::size_t pos,
                                                               std::size_t glyphCount) {
  const auto format = SfntBytes::u8(data, pos);
  if (!format || glyphCount == 0) {
    return std::nullopt;
  }
  Charset charset;
  charset.sids.reserve(glyphCount);
  // Glyph 0 is .notdef with SID 0, which the charset data leave out; reading starts at glyph 1.
  charset.sids.push_back(0);
  std::size_t at = pos + 1;
  if (*format == 0) {
    for (std::size_t glyph = 1; glyph < glyphCount; ++glyph, at += 2) {
      const auto sid = SfntBytes::u16(data, at);
      if (!sid) {
        return std::nullopt;
      }
      charset.sids.push_back(*sid);
    }
  } else if (*format == 1 || *format == 2) {
    const std::size_t leftWidth = *format == 1 ? 1 : 2;
    while (charset.sids.size() < glyphCount) {
      const auto first = SfntBytes::u16(data, at);
      const auto left = SfntBytes::unsignedAt(data, at + 2, leftWidth);
      if (!first || !left) {
        return std::nullopt;
      }
      at += 2 + leftWidth;
      // A range covers left + 1 glyphs: first 34 with left 2 gives 34, 35 and 36. A range that
      // runs past the last glyph is cut there, but its bytes still count towards the length.
      for (std::uint32_t i = 0; i <= *left && charset.sids.size() < glyphCount; ++i) {
        charset.sids.push_back(*first + i);
      }
    }
  } else {
    return std::nullopt;
  }
  charset.length = at - pos;
  return charset;
}

// The first entry with this operator decides, even when a later one repeats it. Absent when there
// is no such entry, it has too few operands, or the operand is a real; callers apply the default
// themselves.
std::optional<std::int64_t> CFFSubsetter::operand(const std::vector<DictEntry>& entries,
                                                  int op,
                                                  std::size_t index) {
  for (const auto& entry : entries) {
    if (entry.op == op) {
      if (index >= entry.operands.size() || entry.operands[index].isReal) {
        return std::nullopt;
      }
      return entry.operands[index].intValue;
    }
  }
  return std::nullopt;
}

}  // namespace velkano
