/*
 * Supplies glyph names for two kinds of key: a character code under a PDF base encoding, or a
 * string id (SID) of the CFF format. The names are compile-time arrays, whose lengths are asserted
 * when the code is built. The two encodings have gaps in their codes, so each is turned into an
 * ordered map when its accessor is first called; the SIDs run without gaps from 0, so that array
 * is handed out directly and the position is the key. The names are views of string literals,
 * which last as long as the program, so neither the maps nor the span own any text. Callers share
 * the same read-only data and need no setup call.
 */
#include "precision/cff_tables.h"

#include <iterator>

namespace velkano {

namespace {

// WinAnsiEncoding of the PDF reference, without the superior digits at 178, 179 and 185.
// clang-format off
constexpr CFFTables::CodeName kWinAnsi[] = {
    {32, "space"}, {33, "exclam"}, {34, "quotedbl"}, {35, "numbersign"}, {36, "dollar"},
    {37, "percent"}, {38, "ampersand"}, {39, "quotesingle"}, {40, "parenleft"}, {41, "parenright"},
    {42, "asterisk"}, {43, "plus"}, {44, "comma"}, {45, "hyphen"}, {46, "period"}, {47, "slash"},
    {48, "zero"}, {49, "one"}, {50, "two"}, {51, "three"}, {52, "four"}, {53, "five"}, {54, "six"},
    {55, "seven"}, {56, "eight"}, {57, "nine"}, {58, "colon"}, {59, "semicolon"}, {60, "less"},
    {61, "equal"}, {62, "greater"}, {63, "question"}, {64, "at"}, {65, "A"}, {66, "B"}, {67, "C"},
    {68, "D"}, {69, "E"}, {70, "F"}, {71, "G"}, {72, "H"}, {73, "I"}, {74, "J"}, {75, "K"},
    {76, "L"}, {77, "M"}, {78, "N"}, {79, "O"}, {80, "P"}, {81, "Q"}, {82, "R"}, {83, "S"},
    {84, "T"}, {85, "U"}, {86, "V"}, {87, "W"}, {88, "X"}, {89, "Y"}, {90, "Z"},
    {91, "bracketleft"}, {92, "backslash"}, {93, "bracketright"}, {94, "asciicircum"},
    {95, "underscore"}, {96, "grave"}, {97, "a"}, {98, "b"}, {99, "c"}, {100, "d"}, {101, "e"},
    {102, "f"}, {103, "g"}, {104, "h"}, {105, "i"}, {106, "j"}, {107, "k"}, {108, "l"}, {109, "m"},
    {110, "n"}, {111, "o"}, {112, "p"}, {113, "q"}, {114, "r"}, {115, "s"}, {116, "t"}, {117, "u"},
    {118, "v"}, {119, "w"}, {120, "x"}, {121, "y"}, {122, "z"}, {123, "braceleft"}, {124, "bar"},
    {125, "braceright"}, {126, "asciitilde"}, {128, "Euro"}, {130, "quotesinglbase"},
    {131, "florin"}, {132, "quotedblbase"}, {133, "ellipsis"}, {134, "dagger"}, {135, "daggerdbl"},
    {136, "circumflex"}, {137, "perthousand"}, {138, "Scaron"}, {139, "guilsinglleft"},
    {140, "OE"}, {142, "Zcaron"}, {145, "quoteleft"}, {146, "quoteright"}, {147, "quotedblleft"},
    {148, "quotedblright"}, {149, "bullet"}, {150, "endash"}, {151, "emdash"}, {152, "tilde"},
    {153, "trademark"}, {154, "scaron"}, {155, "guilsinglright"}, {156, "oe"}, {158, "zcaron"},
    {159, "Ydieresis"}, {160, "space"}, {161, "exclamdown"}, {162, "cent"}, {163, "sterling"},
    {164, "currency"}, {165, "yen"}, {166, "brokenbar"}, {167, "section"}, {168, "dieresis"},
    {169, "copyright"}, {170, "ordfeminine"}, {171, "guillemotleft"}, {172, "logicalnot"},
    {173, "hyphen"}, {174, "registered"}, {175, "macron"}, {176, "degree"}, {177, "plusminus"},
    {180, "acute"}, {181, "mu"}, {182, "paragraph"}, {183, "periodcentered"}, {184, "cedilla"},
    {186, "ordmasculine"}, {187, "guillemotright"}, {188, "onequarter"}, {189, "onehalf"},
    {190, "threequarters"}, {191, "questiondown"}, {192, "Agrave"}, {193, "Aacute"},
    {194, "Acircumflex"}, {195, "Atilde"}, {196, "Adieresis"}, {197, "Aring"}, {198, "AE"},
    {199, "Ccedilla"}, {200, "Egrave"}, {201, "Eacute"}, {202, "Ecircumflex"}, {203, "Edieresis"},
    {204, "Igrave"}, {205, "Iacute"}, {206, "Icircumflex"}, {207, "Idieresis"}, {208, "Eth"},
    {209, "Ntilde"}, {210, "Ograve"}, {211, "Oacute"}, {212, "Ocircumflex"}, {213, "Otilde"},
    {214, "Odieresis"}, {215, "multiply"}, {216, "Oslash"}, {217, "Ugrave"}, {218, "Uacute"},
    {219, "Ucircumflex"}, {220, "Udieresis"}, {221, "Yacute"}, {222, "Thorn"}, {223, "germandbls"},
    {224, "agrave"}, {225, "aacute"}, {226, "acircumflex"}, {227, "atilde"}, {228, "adieresis"},
    {229, "aring"}, {230, "ae"}, {231, "ccedilla"}, {232, "egrave"}, {233, "eacute"},
    {234, "ecircumflex"}, {235, "edieresis"}, {236, "igrave"}, {237, "iacute"},
    {238, "icircumflex"}, {239, "idieresis"}, {240, "eth"}, {241, "ntilde"}, {242, "ograve"},
    {243, "oacute"}, {244, "ocircumflex"}, {245, "otilde"}, {246, "odieresis"}, {247, "divide"},
    {248, "oslash"}, {249, "ugrave"}, {250, "uacute"}, {251, "ucircumflex"}, {252, "udieresis"},
    {253, "yacute"}, {254, "thorn"}, {255, "ydieresis"},
};
// clang-format on

// StandardEncoding of the PDF reference.
// clang-format off
constexpr CFFTables::CodeName kStandard[] = {
    {32, "space"}, {33, "exclam"}, {34, "quotedbl"}, {35, "numbersign"}, {36, "dollar"},
    {37, "percent"}, {38, "ampersand"}, {39, "quoteright"}, {40, "parenleft"}, {41, "parenright"},
    {42, "asterisk"}, {43, "plus"}, {44, "comma"}, {45, "hyphen"}, {46, "period"}, {47, "slash"},
    {48, "zero"}, {49, "one"}, {50, "two"}, {51, "three"}, {52, "four"}, {53, "five"}, {54, "six"},
    {55, "seven"}, {56, "eight"}, {57, "nine"}, {58, "colon"}, {59, "semicolon"}, {60, "less"},
    {61, "equal"}, {62, "greater"}, {63, "question"}, {64, "at"}, {65, "A"}, {66, "B"}, {67, "C"},
    {68, "D"}, {69, "E"}, {70, "F"}, {71, "G"}, {72, "H"}, {73, "I"}, {74, "J"}, {75, "K"},
    {76, "L"}, {77, "M"}, {78, "N"}, {79, "O"}, {80, "P"}, {81, "Q"}, {82, "R"}, {83, "S"},
    {84, "T"}, {85, "U"}, {86, "V"}, {87, "W"}, {88, "X"}, {89, "Y"}, {90, "Z"},
    {91, "bracketleft"}, {92, "backslash"}, {93, "bracketright"}, {94, "asciicircum"},
    {95, "underscore"}, {96, "quoteleft"}, {97, "a"}, {98, "b"}, {99, "c"}, {100, "d"}, {101, "e"},
    {102, "f"}, {103, "g"}, {104, "h"}, {105, "i"}, {106, "j"}, {107, "k"}, {108, "l"}, {109, "m"},
    {110, "n"}, {111, "o"}, {112, "p"}, {113, "q"}, {114, "r"}, {115, "s"}, {116, "t"}, {117, "u"},
    {118, "v"}, {119, "w"}, {120, "x"}, {121, "y"}, {122, "z"}, {123, "braceleft"}, {124, "bar"},
    {125, "braceright"}, {126, "asciitilde"}, {161, "exclamdown"}, {162, "cent"},
    {163, "sterling"}, {164, "fraction"}, {165, "yen"}, {166, "florin"}, {167, "section"},
    {168, "currency"}, {169, "quotesingle"}, {170, "quotedblleft"}, {171, "guillemotleft"},
    {172, "guilsinglleft"}, {173, "guilsinglright"}, {174, "fi"}, {175, "fl"}, {177, "endash"},
    {178, "dagger"}, {179, "daggerdbl"}, {180, "periodcentered"}, {182, "paragraph"},
    {183, "bullet"}, {184, "quotesinglbase"}, {185, "quotedblbase"}, {186, "quotedblright"},
    {187, "guillemotright"}, {188, "ellipsis"}, {189, "perthousand"}, {191, "questiondown"},
    {193, "grave"}, {194, "acute"}, {195, "circumflex"}, {196, "tilde"}, {197, "macron"},
    {198, "breve"}, {199, "dotaccent"}, {200, "dieresis"}, {202, "ring"}, {203, "cedilla"},
    {205, "hungarumlaut"}, {206, "ogonek"}, {207, "caron"}, {208, "emdash"}, {225, "AE"},
    {227, "ordfeminine"}, {232, "Lslash"}, {233, "Oslash"}, {234, "OE"}, {235, "ordmasculine"},
    {241, "ae"}, {245, "dotlessi"}, {248, "lslash"}, {249, "oslash"}, {250, "oe"},
    {251, "germandbls"},
};
// clang-format on

// The predefined strings of the Compact Font Format, SID 0 to 390.
// clang-format off
constexpr std::string_view kStandardStrings[] = {
    ".notdef", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
    "quoteright", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
    "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "colon", "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E",
    "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",
    "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "quoteleft",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s",
    "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
    "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section", "currency",
    "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl",
    "endash", "dagger", "daggerdbl", "periodcentered", "paragraph", "bullet", "quotesinglbase",
    "quotedblbase", "quotedblright", "guillemotright", "ellipsis", "perthousand", "questiondown",
    "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis", "ring",
    "cedilla", "hungarumlaut", "ogonek", "caron", "emdash", "AE", "ordfeminine", "Lslash",
    "Oslash", "OE", "ordmasculine", "ae", "dotlessi", "lslash", "oslash", "oe", "germandbls",
    "onesuperior", "logicalnot", "mu", "trademark", "Eth", "onehalf", "plusminus", "Thorn",
    "onequarter", "divide", "brokenbar", "degree", "thorn", "threequarters", "twosuperior",
    "registered", "minus", "eth", "multiply", "threesuperior", "copyright", "Aacute",
    "Acircumflex", "Adieresis", "Agrave", "Aring", "Atilde", "Ccedilla", "Eacute", "Ecircumflex",
    "Edieresis", "Egrave", "Iacute", "Icircumflex", "Idieresis", "Igrave", "Ntilde", "Oacute",
    "Ocircumflex", "Odieresis", "Ograve", "Otilde", "Scaron", "Uacute", "Ucircumflex", "Udieresis",
    "Ugrave", "Yacute", "Ydieresis", "Zcaron", "aacute", "acircumflex", "adieresis", "agrave",
    "aring", "atilde", "ccedilla", "eacute", "ecircumflex", "edieresis", "egrave", "iacute",
    "icircumflex", "idieresis", "igrave", "ntilde", "oacute", "ocircumflex", "odieresis", "ograve",
    "otilde", "scaron", "uacute", "ucircumflex", "udieresis", "ugrave", "yacute", "ydieresis",
    "zcaron", "exclamsmall", "Hungarumlautsmall", "dollaroldstyle", "dollarsuperior",
    "ampersandsmall", "Acutesmall", "parenleftsuperior", "parenrightsuperior", "twodotenleader",
    "onedotenleader", "zerooldstyle", "oneoldstyle", "twooldstyle", "threeoldstyle",
    "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle", "eightoldstyle",
    "nineoldstyle", "commasuperior", "threequartersemdash", "periodsuperior", "questionsmall",
    "asuperior", "bsuperior", "centsuperior", "dsuperior", "esuperior", "isuperior", "lsuperior",
    "msuperior", "nsuperior", "osuperior", "rsuperior", "ssuperior", "tsuperior", "ff", "ffi",
    "ffl", "parenleftinferior", "parenrightinferior", "Circumflexsmall", "hyphensuperior",
    "Gravesmall", "Asmall", "Bsmall", "Csmall", "Dsmall", "Esmall", "Fsmall", "Gsmall", "Hsmall",
    "Ismall", "Jsmall", "Ksmall", "Lsmall", "Msmall", "Nsmall", "Osmall", "Psmall", "Qsmall",
    "Rsmall", "Ssmall", "Tsmall", "Usmall", "Vsmall", "Wsmall", "Xsmall", "Ysmall", "Zsmall",
    "colonmonetary", "onefitted", "rupiah", "Tildesmall", "exclamdownsmall", "centoldstyle",
    "Lslashsmall", "Scaronsmall", "Zcaronsmall", "Dieresissmall", "Brevesmall", "Caronsmall",
    "Dotaccentsmall", "Macronsmall", "figuredash", "hypheninferior", "Ogoneksmall", "Ringsmall",
    "Cedillasmall", "questiondownsmall", "oneeighth", "threeeighths", "fiveeighths",
    "seveneighths", "onethird", "twothirds", "zerosuperior", "foursuperior", "fivesuperior",
    "sixsuperior", "sevensuperior", "eightsuperior", "ninesuperior", "zeroinferior", "oneinferior",
    "twoinferior", "threeinferior", "fourinferior", "fiveinferior", "sixinferior", "seveninferior",
    "eightinferior", "nineinferior", "centinferior", "dollarinferior", "periodinferior",
    "commainferior", "Agravesmall", "Aacutesmall", "Acircumflexsmall", "Atildesmall",
    "Adieresissmall", "Aringsmall", "AEsmall", "Ccedillasmall", "Egravesmall", "Eacutesmall",
    "Ecircumflexsmall", "Edieresissmall", "Igravesmall", "Iacutesmall", "Icircumflexsmall",
    "Idieresissmall", "Ethsmall", "Ntildesmall", "Ogravesmall", "Oacutesmall", "Ocircumflexsmall",
    "Otildesmall", "Odieresissmall", "OEsmall", "Oslashsmall", "Ugravesmall", "Uacutesmall",
    "Ucircumflexsmall", "Udieresissmall", "Yacutesmall", "Thornsmall", "Ydieresissmall", "001.000",
    "001.001", "001.002", "001.003", "Black", "Bold", "Book", "Light", "Medium", "Regular",
    "Roman", "Semibold",
};
// clang-format on

static_assert(std::size(kWinAnsi) == 215);
// These checks count entries, not distinct codes: a lost or extra row stops the build, but a code
// typed twice in place of another would pass and leave its map one entry short. The 149 rows here
// are 95 for codes 32 to 126 and 54 from 161 upwards. Change the number together with the rows.
static_assert(std::size(kStandard) == 149);
// A SID is nothing but a position in this array, so one string missing in the middle would shift
// the name of every later SID by one. The length check catches that, but not two strings swapped,
// so the order must be kept by hand. The count is also the first SID that belongs to a font's own
// String INDEX: SID 391 is that font's string 0.
static_assert(std::size(kStandardStrings) == CFFTables::standardStringCount);

// Turns rows of code and name into a map for lookup by code. The rows may come in any order and in
// any number, as the span carries the length, so one function serves both encodings; an empty span
// gives an empty map. The names are not copied: the map's views point at the same characters as
// the rows, so those characters must outlive the map, as string literals do.
std::map<int, std::string_view> tableOf(std::span<const CFFTables::CodeName> entries) {
  std::map<int, std::string_view> table;
  for (const auto& entry : entries) {
    // If a code came twice, emplace would keep the first name and ignore the second without an
    // error. Two codes may share one name, though: in the WinAnsi rows 32 and 160 are both
    // "space", and 45 and 173 both "hyphen". A search from name back to code therefore has no
    // single answer.
    table.emplace(entry.code, entry.name);
  }
  return table;
}

}  // namespace

// Codes without a row, such as 127, 129 or 178, are absent from the map instead of having an empty
// name. The result is const, so look codes up with find and compare with end(); at() throws for an
// absent code.
const std::map<int, std::string_view>& CFFTables::winAnsi() {
  // A local static is initialized by the first call, and the language makes other threads that
  // arrive meanwhile wait for it. Should building the map throw, for instance for lack of memory,
  // the static stays uninitialized and the next call tries again. The rows are constexpr, so a
  // call made from another file's static initializer finds them ready.
  static const std::map<int, std::string_view> table = tableOf(kWinAnsi);
  // The reference stays valid until static objects are destroyed at program exit, so callers can
  // hold it and need not copy the map.
  return table;
}

// Same contract as winAnsi(), but the two maps are not interchangeable even within ASCII: code 39
// is "quoteright" here and "quotesingle" there, code 96 "quoteleft" here and "grave" there. Above
// ASCII they differ widely: 174 is "fi" here and "registered" there.
const std::map<int, std::string_view>& CFFTables::standard() {
  // This static is separate from the one in winAnsi(), so a program that uses one encoding does
  // not build the other's map.
  static const std::map<int, std::string_view> table = tableOf(kStandard);
  return table;
}

// Index the result by SID: 0 gives ".notdef", 1 "space" and 34 "A". For SIDs 1 to 95 the SID is
// the StandardEncoding code less 31, so "A", code 65, is 34. The span's operator[] does not check
// its index, so compare a SID read from a font with standardStringCount first; from 391 on, the
// name comes from the font's own strings at SID - 391.
std::span<const std::string_view, CFFTables::standardStringCount> CFFTables::standardStrings() {
  // The length is part of the span's type, so an array of another size would not compile here.
  // Only a view is made: no string is copied, and it stays valid for the life of the program
  // because the array has static storage.
  return std::span<const std::string_view, standardStringCount>(kStandardStrings);
}

}  // namespace velkano
