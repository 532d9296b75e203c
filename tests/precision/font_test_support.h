/*
 * Builds fonts as byte strings, field by field in big-endian order, and reads finished sfnt files
 * back by their table directory. Both font structs follow one plan: make each block, add up sizes
 * to get the offsets, then join the blocks in the order in which they were summed. Some fields let
 * a test set a version, count or offset that need not agree with the rest of the font.
 */
#pragma once

// Small hand-assembled CFF and TrueType fonts for the subsetter tests, plus an optional
// outside check of a font file with fontTools or fontconfig when they are installed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "support/external_tools.h"

namespace velkano::fonttest {

// Keeps the low 8 bits, which lets u16 pass its value unmasked: u16 of 0x1234 writes 0x12, then
// 0x34. Larger values wrap without an error.
inline void u8(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
}
inline void u16(std::string& out, unsigned v) {
  u8(out, v >> 8);
  u8(out, v);
}
inline void u32(std::string& out, std::uint32_t v) {
  u16(out, v >> 16);
  u16(out, v & 0xFFFF);
}
// The cast to unsigned char stops a byte such as 0x80 from being sign-extended over the higher
// bytes. at() throws std::out_of_range when fewer than four bytes remain.
inline std::uint32_t be32(const std::string& s, std::size_t pos) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    v = (v << 8) | static_cast<unsigned char>(s.at(pos + i));
  }
  return v;
}
inline unsigned be16(const std::string& s, std::size_t pos) {
  return (static_cast<unsigned char>(s.at(pos)) << 8) | static_cast<unsigned char>(s.at(pos + 1));
}

// A CFF INDEX with 1-byte or 2-byte offsets.
inline std::string index(const std::vector<std::string>& objects) {
  std::string out;
  if (objects.empty()) {
    u16(out, 0);
    return out;
  }
  // Starts at 1 because INDEX offsets count from the byte before the data, so total is also the
  // last and largest offset. {"ab", "c"} gives total 4 and the offsets 1, 3, 4.
  std::size_t total = 1;
  for (const auto& o : objects) {
    total += o.size();
  }
  // 255 data bytes already make total 256 and need two-byte offsets; the data must stay within
  // 65534 bytes for u16 to hold the last offset.
  const unsigned offSize = total < 256 ? 1 : 2;
  u16(out, static_cast<unsigned>(objects.size()));
  u8(out, offSize);
  std::size_t offset = 1;
  auto put = [&](std::size_t v) {
    offSize == 1 ? u8(out, static_cast<unsigned>(v)) : u16(out, static_cast<unsigned>(v));
  };
  put(offset);
  for (const auto& o : objects) {
    offset += o.size();
    put(offset);
  }
  for (const auto& o : objects) {
    out += o;
  }
  return out;
}

// DICT integer in the 5-byte form, so offsets can be planned before they are known.
inline std::string int5(std::int32_t v) {
  std::string out;
  // 29 announces a 32-bit integer. A negative value goes out in two's complement, -1 as FF FF FF
  // FF.
  u8(out, 29);
  u32(out, static_cast<std::uint32_t>(v));
  return out;
}

// A bare CFF font: glyph 0 ".notdef" plus one glyph per name; custom names go to the
// String INDEX. Charstrings are short distinct byte strings ending in endchar.
struct CffFont {
  std::vector<std::string> names;        // glyphs 1..n-1
  std::vector<std::string> charStrings;  // optional: all n charstrings
  std::string extraTopDict;              // raw entries put first (e.g. FontMatrix)
  // False leaves out the charset operator, while the charset bytes still take their place in the
  // file.
  bool writeCharset = true;
  std::int32_t charsetOverride = -1;                    // a predefined charset number instead
  std::string encoding;                                 // custom Encoding block bytes, if any
  std::string subrs = index({std::string("\x0B", 1)});  // local Subrs INDEX (one return)
  // Changes the stored operand alone; the Subrs bytes do not move.
  std::int32_t subrsOffsetDelta = 0;                    // added to the Subrs offset
  std::string privateGap;                               // bytes between Private DICT and Subrs
  unsigned char version = 1;

  std::vector<std::string> glyphStrings() const {
    if (!charStrings.empty()) {
      return charStrings;
    }
    std::vector<std::string> out;
    for (std::size_t g = 0; g <= names.size(); ++g) {
      std::string cs;
      // A byte v from 32 to 246 stands for the number v - 139, so g % 100 keeps the operand within
      // the one-byte form. Glyphs 0 and 100 share it and differ by the padding below.
      u8(cs, 139 + static_cast<unsigned>(g % 100));  // a number operand
      u8(cs, 139);
      u8(cs, 21);                    // rmoveto
      cs += std::string(g, '\x8B');  // pad to make each distinct in length
      u8(cs, 14);
      out.push_back(cs);
    }
    return out;
  }

  std::string build() const {
    static const std::map<std::string, int> standard = {
        {".notdef", 0}, {"space", 1}, {"A", 34}, {"B", 35}, {"C", 36}, {"a", 66}, {"b", 67}};
    std::vector<std::string> strings;
    std::string charset;
    u8(charset, 0);
    for (const auto& n : names) {
      const auto it = standard.find(n);
      unsigned sid = 0;
      if (it != standard.end()) {
        sid = static_cast<unsigned>(it->second);
      } else {
        strings.push_back(n);
        // Standard ids end at 390, and the size is read after the push, so the first custom name
        // gets 391. Names {"A", "x1", "x2"} give 34, 391, 392.
        sid = static_cast<unsigned>(390 + strings.size());
      }
      u16(charset, sid);
    }
    std::string fixedHeader("\x01\x00\x04\x01", 4);
    fixedHeader[0] = static_cast<char>(version);
    const std::string nameIndex = index({"TestFont"});
    const std::string stringIndex = index(strings);
    const std::string gsubrs = index({});
    std::string priv = int5(0) + std::string("\x14", 1);  // defaultWidthX 0
    // Counts the Subrs entry before it exists, as its operand depends on the size: 6 + 6 = 12. The
    // operand is relative to the Private DICT, so a gap of 3 bytes makes it 15.
    const std::size_t privSize = priv.size() + 6;         // + Subrs entry
    priv += int5(static_cast<std::int32_t>(privSize + privateGap.size()) + subrsOffsetDelta) +
            std::string("\x13", 1);
    const std::string privateBlock = priv + privateGap + subrs;
    const std::string charStringsIndex = index(glyphStrings());

    auto topDict = [&](std::int32_t enc, std::int32_t cs, std::int32_t chs, std::int32_t pv) {
      std::string d = extraTopDict;
      if (!encoding.empty()) {
        d += int5(enc) + std::string("\x10", 1);
      }
      if (charsetOverride >= 0) {
        d += int5(charsetOverride) + std::string("\x0F", 1);
      } else if (writeCharset) {
        d += int5(cs) + std::string("\x0F", 1);
      }
      d += int5(chs) + std::string("\x11", 1);
      d += int5(static_cast<std::int32_t>(privSize)) + int5(pv) + std::string("\x12", 1);
      return d;
    };
    // Measures the Top DICT with zero offsets. The result holds for the real ones because int5 has
    // a fixed length; a variable number form would shift what follows.
    const std::size_t topLen = index({topDict(0, 0, 0, 0)}).size();
    std::size_t pos = 4 + nameIndex.size() + topLen + stringIndex.size() + gsubrs.size();
    const std::size_t encAt = pos;
    pos += encoding.size();
    const std::size_t charsetAt = pos;
    pos += charset.size();
    const std::size_t privateAt = pos;
    pos += privateBlock.size();
    const std::size_t charStringsAt = pos;
    const std::string top = index(
        {topDict(static_cast<std::int32_t>(encAt), static_cast<std::int32_t>(charsetAt),
                 static_cast<std::int32_t>(charStringsAt), static_cast<std::int32_t>(privateAt))});
    // Must keep the order in which pos was advanced above, or the stored offsets point into the
    // wrong blocks.
    return fixedHeader + nameIndex + top + stringIndex + gsubrs + encoding + charset +
           privateBlock + charStringsIndex;
  }
};

// A TrueType font with simple and composite glyphs. Glyph data are given raw.
struct TrueTypeFont {
  std::vector<std::string> glyphs;                 // glyf data per glyph
  // These win over generated tables of the same tag, since tables() starts from them and emplace
  // leaves an existing entry alone.
  std::map<std::string, std::string> extraTables;  // e.g. GSUB, cmap
  bool shortLoca = true;
  std::uint32_t version = 0x00010000;
  // The largest value means the real count. Any other goes into maxp and hhea, while loca and hmtx
  // keep following glyphs.
  unsigned numGlyphsOverride = 0xFFFFFFFF;
  bool withCmap = true;
  std::map<unsigned, unsigned> cmap;  // code -> glyph (format 4, BMP)

  // Yields 23 bytes, an odd length that tables() has to pad. size must lie in 0..255, as it is
  // also written as a one-byte delta.
  static std::string simpleGlyph(int size) {
    std::string g;
    u16(g, 1);  // one contour
    u16(g, 0);
    u16(g, 0);
    u16(g, static_cast<unsigned>(size));
    u16(g, static_cast<unsigned>(size));
    u16(g, 2);    // endPts
    u16(g, 0);    // no instructions
    u8(g, 0x37);  // flags: on curve, x short positive, y short positive
    u8(g, 0x37);
    u8(g, 0x37);
    u8(g, static_cast<unsigned>(size));
    u8(g, 1);
    u8(g, 1);
    u8(g, 1);
    u8(g, static_cast<unsigned>(size));
    u8(g, 1);
    return g;
  }

  // A composite glyph of the given (flags, glyph index, extra bytes after the index).
  static std::string compositeGlyph(const std::vector<std::pair<unsigned, unsigned>>& parts) {
    std::string g;
    u16(g, 0xFFFF);
    for (int i = 0; i < 4; ++i) {
      u16(g, 0);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
      unsigned flags = parts[i].first;
      // The more-components bit follows from the position, whatever the caller passed: two parts
      // with flags 0x0003 are written as 0x0023 and 0x0003.
      if (i + 1 < parts.size()) {
        flags |= 0x0020;
      } else {
        flags &= ~0x0020u;
      }
      u16(g, flags);
      u16(g, parts[i].second);
      g += std::string((flags & 1) ? 4 : 2, '\0');
      if (flags & 0x0008) {
        g += std::string(2, '\0');
      } else if (flags & 0x0040) {
        g += std::string(4, '\0');
      } else if (flags & 0x0080) {
        g += std::string(8, '\0');
      }
    }
    return g;
  }

  static std::string format4Cmap(const std::map<unsigned, unsigned>& map) {
    // one segment per code, idDelta form
    std::string sub;
    // The extra segment is the closing 0xFFFF one, so an empty map still gives one segment. The
    // std::map supplies the codes in the ascending order that format 4 needs.
    const unsigned segCount = static_cast<unsigned>(map.size()) + 1;
    u16(sub, 4);
    u16(sub, 16 + 8 * segCount);
    u16(sub, 0);
    u16(sub, segCount * 2);
    u16(sub, 0);
    u16(sub, 0);
    u16(sub, 0);
    for (const auto& [c, g] : map) {
      u16(sub, c);
    }
    u16(sub, 0xFFFF);
    u16(sub, 0);
    for (const auto& [c, g] : map) {
      u16(sub, c);
    }
    u16(sub, 0xFFFF);
    for (const auto& [c, g] : map) {
      // Deltas work modulo 65536: code 65 to glyph 1 stores 0xFFC0, and 65 + 0xFFC0 wraps to 1.
      // The closing delta of 1 takes 0xFFFF to glyph 0 likewise.
      u16(sub, (g - c) & 0xFFFF);
    }
    u16(sub, 1);
    for (unsigned i = 0; i < segCount; ++i) {
      u16(sub, 0);
    }
    return sub;
  }

  static std::string cmapTable(
      const std::vector<std::pair<std::pair<unsigned, unsigned>, std::string>>& subs) {
    std::string out;
    u16(out, 0);
    u16(out, static_cast<unsigned>(subs.size()));
    std::size_t offset = 4 + 8 * subs.size();
    for (const auto& [ids, bytes] : subs) {
      u16(out, ids.first);
      u16(out, ids.second);
      u32(out, static_cast<std::uint32_t>(offset));
      offset += bytes.size();
    }
    for (const auto& s : subs) {
      out += s.second;
    }
    return out;
  }

  std::map<std::string, std::string> tables() const {
    std::map<std::string, std::string> t = extraTables;
    std::string glyf;
    std::string loca;
    for (const auto& g : glyphs) {
      // Written before the glyph is added, so the entry is its start; an empty glyph gets the same
      // value as the next. The short form stores half the offset, which is why glyphs are padded
      // to an even length: 23 bytes become 24, stored as 12.
      shortLoca ? u16(loca, static_cast<unsigned>(glyf.size() / 2))
                : u32(loca, static_cast<std::uint32_t>(glyf.size()));
      glyf += g;
      glyf += std::string(glyf.size() % 2, '\0');
    }
    shortLoca ? u16(loca, static_cast<unsigned>(glyf.size() / 2))
              : u32(loca, static_cast<std::uint32_t>(glyf.size()));
    std::string head;
    u32(head, 0x00010000);
    u32(head, 0x00010000);
    u32(head, 0x12345678);  // checkSumAdjustment, recomputed on output
    u32(head, 0x5F0F3CF5);
    u16(head, 0);
    u16(head, 1000);
    head += std::string(16, '\0');
    for (int i = 0; i < 4; ++i) {
      u16(head, 0);
    }
    u16(head, 0);
    u16(head, 8);
    u16(head, 2);
    u16(head, shortLoca ? 0 : 1);
    u16(head, 0);
    const unsigned n =
        numGlyphsOverride != 0xFFFFFFFF ? numGlyphsOverride : static_cast<unsigned>(glyphs.size());
    std::string maxp;
    u32(maxp, 0x00005000);
    u16(maxp, n);
    std::string hhea;
    u32(hhea, 0x00010000);
    hhea += std::string(30, '\0');
    u16(hhea, n);
    std::string hmtx;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      u16(hmtx, 500 + static_cast<unsigned>(i));
      u16(hmtx, 0);
    }
    std::string post;
    u32(post, 0x00030000);
    post += std::string(28, '\0');
    t.emplace("head", head);
    t.emplace("maxp", maxp);
    t.emplace("hhea", hhea);
    t.emplace("hmtx", hmtx);
    t.emplace("post", post);
    t.emplace("loca", loca);
    t.emplace("glyf", glyf);
    if (withCmap && !t.contains("cmap")) {
      t.emplace("cmap", cmapTable({{{3, 1}, format4Cmap(cmap)}}));
    }
    return t;
  }

  std::string build() const { return assemble(version, tables()); }

  // A plain sfnt assembly without checksums, tables in map order, 4-byte aligned.
  static std::string assemble(std::uint32_t version, const std::map<std::string, std::string>& t) {
    std::string out;
    u32(out, version);
    u16(out, static_cast<unsigned>(t.size()));
    u16(out, 0);
    u16(out, 0);
    u16(out, 0);
    // Eight tables put the first one at 12 + 128 = 140. Each tag must be exactly four bytes, or
    // the records behind it shift.
    std::size_t offset = 12 + 16 * t.size();
    for (const auto& [tag, bytes] : t) {
      out += tag;
      u32(out, 0);
      u32(out, static_cast<std::uint32_t>(offset));
      // Stores the unpadded length but moves on by the padded one: 54 bytes of head take up 56.
      // The padding in the second loop has to match.
      u32(out, static_cast<std::uint32_t>(bytes.size()));
      offset += (bytes.size() + 3) / 4 * 4;
    }
    for (const auto& [tag, bytes] : t) {
      out += bytes;
      out += std::string((4 - bytes.size() % 4) % 4, '\0');
    }
    return out;
  }
};

// Table directory of an sfnt file: tag -> (offset, length).
inline std::map<std::string, std::pair<std::size_t, std::size_t>> directory(
    const std::string& font) {
  std::map<std::string, std::pair<std::size_t, std::size_t>> d;
  const unsigned n = be16(font, 4);
  for (unsigned i = 0; i < n; ++i) {
    const std::size_t r = 12 + 16 * i;
    d[font.substr(r, 4)] = {be32(font, r + 8), be32(font, r + 12)};
  }
  return d;
}

// A missing table and an empty one both give an empty string.
inline std::string tableOf(const std::string& font, const std::string& tag) {
  const auto d = directory(font);
  const auto it = d.find(tag);
  return it == d.end() ? std::string() : font.substr(it->second.first, it->second.second);
}

// Sums big-endian words modulo 2^32, padding the tail with zeros. A font whose head adjustment is
// set right gives 0xB1B0AFBA.
inline std::uint32_t wholeChecksum(const std::string& font) {
  std::uint32_t sum = 0;
  std::string padded = font + std::string((4 - font.size() % 4) % 4, '\0');
  for (std::size_t i = 0; i < padded.size(); i += 4) {
    sum += be32(padded, i);
  }
  return sum;
}

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Output of a shell command, or none when it exits non-zero.
inline std::optional<std::string> run(const std::string& command) {
  testing::CommandResult result = testing::runCommand(command);
  // Success without output is an empty string, not none; haveFontTools relies on this, as its
  // import prints nothing.
  return result.exitStatus == 0 ? std::optional<std::string>(result.output) : std::nullopt;
}

inline bool haveFontTools() {
  return std::filesystem::exists("/usr/bin/python3") &&
         run("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").has_value();
}

}  // namespace velkano::fonttest
