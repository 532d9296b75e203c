// Glyph names of simple fonts with CFF programs: /Differences, a named base encoding, or the
// program's own built-in encoding (Standard, Expert, or its custom Encoding block).

#include <array>
#include <cstdint>
#include <utility>

#include "precision/cff_subsetter.h"
#include "precision/cff_tables.h"
#include "precision/precision_font_optimizer.h"
#include "precision/sfnt_bytes.h"

namespace velkano {

namespace {

// The Expert encoding of the CFF format: code -> SID, for the codes it defines.
constexpr std::array<std::pair<std::uint8_t, std::uint16_t>, 165> kExpertEncoding{{
    {32, 1},    {33, 229},  {34, 230},  {36, 231},  {37, 232},  {38, 233},  {39, 234},  {40, 235},
    {41, 236},  {42, 237},  {43, 238},  {44, 13},   {45, 14},   {46, 15},   {47, 99},   {48, 239},
    {49, 240},  {50, 241},  {51, 242},  {52, 243},  {53, 244},  {54, 245},  {55, 246},  {56, 247},
    {57, 248},  {58, 27},   {59, 28},   {60, 249},  {61, 250},  {62, 251},  {63, 252},  {65, 253},
    {66, 254},  {67, 255},  {68, 256},  {69, 257},  {73, 258},  {76, 259},  {77, 260},  {78, 261},
    {79, 262},  {82, 263},  {83, 264},  {84, 265},  {86, 266},  {87, 109},  {88, 110},  {89, 267},
    {90, 268},  {91, 269},  {93, 270},  {94, 271},  {95, 272},  {96, 273},  {97, 274},  {98, 275},
    {99, 276},  {100, 277}, {101, 278}, {102, 279}, {103, 280}, {104, 281}, {105, 282}, {106, 283},
    {107, 284}, {108, 285}, {109, 286}, {110, 287}, {111, 288}, {112, 289}, {113, 290}, {114, 291},
    {115, 292}, {116, 293}, {117, 294}, {118, 295}, {119, 296}, {120, 297}, {121, 298}, {122, 299},
    {123, 300}, {124, 301}, {125, 302}, {126, 303}, {161, 304}, {162, 305}, {163, 306}, {166, 307},
    {167, 308}, {168, 309}, {169, 310}, {170, 311}, {172, 312}, {175, 313}, {178, 314}, {179, 315},
    {182, 316}, {183, 317}, {184, 318}, {188, 158}, {189, 155}, {190, 163}, {191, 319}, {192, 320},
    {193, 321}, {194, 322}, {195, 323}, {196, 324}, {197, 325}, {200, 326}, {201, 150}, {202, 164},
    {203, 169}, {204, 327}, {205, 328}, {206, 329}, {207, 330}, {208, 331}, {209, 332}, {210, 333},
    {211, 334}, {212, 335}, {213, 336}, {214, 337}, {215, 338}, {216, 339}, {217, 340}, {218, 341},
    {219, 342}, {220, 343}, {221, 344}, {222, 345}, {223, 346}, {224, 347}, {225, 348}, {226, 349},
    {227, 350}, {228, 351}, {229, 352}, {230, 353}, {231, 354}, {232, 355}, {233, 356}, {234, 357},
    {235, 358}, {236, 359}, {237, 360}, {238, 361}, {239, 362}, {240, 363}, {241, 364}, {242, 365},
    {243, 366}, {244, 367}, {245, 368}, {246, 369}, {247, 370}, {248, 371}, {249, 372}, {250, 373},
    {251, 374}, {252, 375}, {253, 376}, {254, 377}, {255, 378},
}};

// Glyphs a custom encoding may name, at most one per code.
constexpr std::size_t kMaxCodes = 256;

// Maps a SID to its string: low SIDs index the standard table, and the rest index the font's own
// String INDEX counted from the table's end. If the standard table holds 391 strings, SID 393
// reads strings.objects[2]. A SID past both gives nullopt.
std::optional<std::string> sidName(std::uint32_t sid, const CFFSubsetter::Index& strings) {
  const auto standard = CFFTables::standardStrings();
  if (sid < standard.size()) {
    return std::string(standard[sid]);
  }
  // The check above has failed, so sid is at least standard.size() and the unsigned subtraction
  // cannot wrap.
  if (sid - standard.size() < strings.objects.size()) {
    return std::string(strings.objects[sid - standard.size()]);
  }
  return std::nullopt;
}

// The bare CFF data of a program: itself, or the "CFF " table of an OpenType wrapper.
std::optional<std::string_view> bareCFF(std::string_view program) {
  // Data shorter than four bytes also compares unequal, so it is returned as bare CFF and left for
  // the later header checks to reject.
  if (program.substr(0, 4) != "OTTO") {
    return program;
  }
  const auto count = SfntBytes::u16(program, 4);
  if (!count) {
    return std::nullopt;
  }
  // Table records follow a 12-byte header and take 16 bytes each: tag, checksum, offset, length.
  // For i = 2 the record starts at 44, its offset field at 52 and its length field at 56.
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t record = 12 + 16 * i;
    const auto offset = SfntBytes::u32(program, record + 8);
    const auto length = SfntBytes::u32(program, record + 12);
    if (!offset || !length) {
      return std::nullopt;
    }
    // A "CFF " record whose range does not fit in the program is passed over, and the search goes
    // on to the next record.
    if (program.substr(record, 4) == "CFF " && SfntBytes::fits(program, *offset, *length)) {
      return program.substr(*offset, *length);
    }
  }
  return std::nullopt;
}

// The custom Encoding block at `pos`: code -> glyph name through the charset.
std::optional<std::map<int, std::string>> customEncoding(std::string_view cff,
                                                         std::size_t pos,
                                                         const std::vector<std::uint32_t>& sids,
                                                         const CFFSubsetter::Index& strings) {
  const auto format = SfntBytes::u8(cff, pos);
  const auto count = SfntBytes::u8(cff, pos + 1);
  if (!format || !count) {
    return std::nullopt;
  }
  std::map<int, std::string> names;
  // Shared by both formats. A glyph beyond the charset, or one whose SID has no string, leaves its
  // code unnamed instead of failing the block. emplace keeps the first name given to a code.
  auto name = [&](int code, std::size_t glyph) {
    if (glyph < sids.size() && names.size() < kMaxCodes) {
      if (auto n = sidName(sids[glyph], strings)) {
        names.emplace(code, *n);
      }
    }
  };
  std::size_t at = pos + 2;
  // The low seven bits choose the format; the top bit only says that supplements follow, so it is
  // masked off here and tested later.
  if ((*format & 0x7F) == 0) {
    for (std::size_t i = 0; i < *count; ++i) {
      const auto code = SfntBytes::u8(cff, at + i);
      if (!code) {
        return std::nullopt;
      }
      // Glyph 0 is .notdef and is not listed, so the first code in the array belongs to glyph 1.
      name(*code, i + 1);
    }
    // Moves past the code array so that `at` points to the supplement count, as the loop of format
    // 1 also leaves it.
    at += *count;
  } else if ((*format & 0x7F) == 1) {
    // Runs on across all ranges: each range continues with the glyph after the last one of the
    // range before.
    std::size_t glyph = 1;
    for (std::size_t i = 0; i < *count; ++i, at += 2) {
      const auto first = SfntBytes::u8(cff, at);
      const auto left = SfntBytes::u8(cff, at + 1);
      if (!first || !left) {
        return std::nullopt;
      }
      // `left` counts the codes after the first: first = 65 and left = 2 name codes 65, 66 and 67
      // with three consecutive glyphs. code is an int, so it can pass 255 and end the loop instead
      // of wrapping to 0.
      for (int code = *first; code <= *first + *left && code < 256; ++code) {
        name(code, glyph++);
      }
    }
  } else {
    return std::nullopt;
  }
  if ((*format & 0x80) != 0) {
    // Supplements: further codes for glyphs by SID.
    const auto supplements = SfntBytes::u8(cff, at);
    if (!supplements) {
      return std::nullopt;
    }
    for (std::size_t i = 0; i < *supplements; ++i) {
      // Entries of three bytes follow the count byte: a code, then a two-byte SID. For i = 1 the
      // code is at at + 4 and the SID at at + 5.
      const auto code = SfntBytes::u8(cff, at + 1 + 3 * i);
      const auto sid = SfntBytes::u16(cff, at + 2 + 3 * i);
      if (!code || !sid) {
        return std::nullopt;
      }
      if (auto n = sidName(*sid, strings)) {
        // A code already named by the main table keeps that name, since emplace does not
        // overwrite.
        names.emplace(*code, *n);
      }
    }
  }
  return names;
}

}  // namespace

// Reads the header, then the Name, Top DICT and String INDEXes in file order, and lets the
// Encoding operand choose the result: 0 is Standard, 1 is Expert, and a larger value is the offset
// of a custom block. Returns nullopt when a needed structure cannot be read, so callers can tell
// that from an encoding with few names.
std::optional<std::map<int, std::string>> PrecisionFontOptimizer::builtInEncoding(
    std::string_view program) {
  const auto cff = bareCFF(program);
  if (!cff) {
    return std::nullopt;
  }
  // Byte 2 is the header size, where the first INDEX starts; byte 0 is the major version, and only
  // version 1 has this layout.
  const auto headerSize = SfntBytes::u8(*cff, 2);
  if (!headerSize || SfntBytes::u8(*cff, 0) != 1) {
    return std::nullopt;
  }
  // Each INDEX starts where the previous one ends, so they must be read in this order, and a
  // failure carries through to `strings`.
  const auto names = CFFSubsetter::readIndex(*cff, *headerSize);
  const auto top = names ? CFFSubsetter::readIndex(*cff, names->end) : std::nullopt;
  const auto strings = top ? CFFSubsetter::readIndex(*cff, top->end) : std::nullopt;
  // `strings` is set only if `top` is, so top can be dereferenced here. Exactly one Top DICT is
  // accepted, meaning one font in the program.
  if (!strings || top->objects.size() != 1) {
    return std::nullopt;
  }
  const auto dict = CFFSubsetter::parseDict(top->objects[0]);
  if (!dict) {
    return std::nullopt;
  }
  // A Top DICT without the operator means Standard encoding, hence the default 0.
  const std::int64_t encoding =
      CFFSubsetter::operand(*dict, CFFSubsetter::opEncoding, 0).value_or(0);
  std::map<int, std::string> result;
  if (encoding == 0) {
    for (const auto& [code, name] : CFFTables::standard()) {
      result.emplace(code, std::string(name));
    }
    return result;
  }
  if (encoding == 1) {
    const auto standard = CFFTables::standardStrings();
    for (const auto& [code, sid] : kExpertEncoding) {
      // The index is not checked: the largest SID in kExpertEncoding is 378, so the standard table
      // must have at least 379 entries.
      result.emplace(code, std::string(standard[sid]));
    }
    return result;
  }
  // A custom encoding names glyph indices, whose names the charset gives.
  const auto charStrings = CFFSubsetter::operand(*dict, CFFSubsetter::opCharStrings, 0);
  const auto charsetAt = CFFSubsetter::operand(*dict, CFFSubsetter::opCharset, 0).value_or(0);
  // Negative operands must be refused before the casts to unsigned types below, which would turn
  // them into huge offsets.
  if (!charStrings || *charStrings < 0 || encoding < 0 || charsetAt < 0 ||
      static_cast<std::uint64_t>(*charStrings) >= cff->size()) {
    return std::nullopt;
  }
  const auto glyphs = CFFSubsetter::readIndex(*cff, static_cast<std::size_t>(*charStrings));
  if (!glyphs || glyphs->objects.empty()) {
    return std::nullopt;
  }
  std::vector<std::uint32_t> sids;
  if (charsetAt == 0) {
    // ISOAdobe: glyph i has SID i.
    for (std::uint32_t g = 0; g < glyphs->objects.size() && g < 229; ++g) {
      sids.push_back(g);
    }
  } else if (charsetAt > 2) {
    const auto charset = CFFSubsetter::readCharset(*cff, static_cast<std::size_t>(charsetAt),
                                                   glyphs->objects.size());
    if (!charset) {
      return std::nullopt;
    }
    sids = charset->sids;
  } else {
    return std::nullopt;  // the Expert charsets name glyphs this code does not know
  }
  // Offsets count from the start of the bare CFF data, not of an OpenType wrapper, so the bound is
  // cff->size().
  if (static_cast<std::uint64_t>(encoding) >= cff->size()) {
    return std::nullopt;
  }
  return customEncoding(*cff, static_cast<std::size_t>(encoding), sids, *strings);
}

// Names the glyphs of the codes in font.codes. With a named base encoding the program is not read
// at all; otherwise /Differences is looked up first and the built-in encoding second.
std::optional<std::set<std::string>> PrecisionFontOptimizer::cffGlyphNames(std::string_view program,
                                                                           const UsedFont& font) {
  std::map<int, std::string> differences;
  for (const auto& [code, name] : font.decoder.differences()) {
    differences.emplace(static_cast<int>(code), name);
  }
  if (!font.decoder.encodingName().empty()) {
    return CFFSubsetter::glyphNames(font.codes, font.decoder.encodingName(), differences);
  }
  // No base encoding named: the program's own encoding applies under /Differences.
  const auto builtIn = builtInEncoding(program);
  if (!builtIn) {
    return std::nullopt;
  }
  std::set<std::string> names;
  for (int code : font.codes) {
    if (auto it = differences.find(code); it != differences.end()) {
      names.insert(it->second);
    } else if (auto b = builtIn->find(code); b != builtIn->end()) {
      names.insert(b->second);
    } else {
      // One used code without a name voids the whole result, so the caller never gets a set that
      // silently lacks a glyph in use.
      return std::nullopt;
    }
  }
  return names;
}

}  // namespace velkano
