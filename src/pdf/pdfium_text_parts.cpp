/*
 * Collects, page by page, the characters of the text objects that pass a test and returns them as
 * UTF-8. Both public methods supply only the test and a page list to pickedText, which owns the
 * session and the walk over characters. One test looks at the text properties of the marks around
 * an object, the other at its render mode. Terms and properties are compared as UTF-16, with a
 * UTF-8 byte search besides.
 */
#include "pdf/pdfium_text_parts.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>

#include "pdf/pdfium_library.h"
#include "pdf/text_search.h"

namespace velkano {

namespace {

// The property keys whose text the content editor matches against the terms.
constexpr const char* kTextKeys[] = {"ActualText", "Alt", "E"};
// Sequences looked at per object, and the longest property text read (in bytes of UTF-16):
// bounds on what a file can make us read.
constexpr int kMaxMarks = 64;
// At two bytes a unit this allows 524,288 UTF-16 units; a longer property counts as empty rather
// than being cut.
constexpr unsigned long kMaxPropertyBytes = 1 << 20;

// Asks for the length first, then reads into a buffer of that size. If 6 bytes are reported, the
// buffer has 4 units, 3 are copied, and a closing NUL is dropped to leave 2. A missing, oversized
// or unreadable value gives an empty string, which spells no term.
std::u16string propertyText(const PDFiumAPI& api, FPDF_PAGEOBJECTMARK mark, const char* key) {
  unsigned long bytes = 0;
  if (!api.FPDFPageObjMark_GetParamStringValue(mark, key, nullptr, 0, &bytes) || bytes < 2 ||
      bytes > kMaxPropertyBytes) {
    return {};
  }
  std::vector<FPDF_WCHAR> buffer(bytes / 2 + 1, 0);
  unsigned long written = 0;
  if (!api.FPDFPageObjMark_GetParamStringValue(
          mark, key, buffer.data(), static_cast<unsigned long>(buffer.size() * 2), &written)) {
    return {};
  }
  const std::size_t units = std::min<std::size_t>(buffer.size(), written / 2);
  std::u16string text(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(units));
  while (!text.empty() && text.back() == u'\0') {
    text.pop_back();
  }
  return text;
}

// An exact byte match settles it before the slower TextSearch is tried. Empty terms are skipped
// because a search for an empty string succeeds at once and would pick every object.
bool spells(std::u16string_view property, const std::vector<std::u16string>& terms) {
  const std::string bytes = utf16ToUtf8(property);
  return std::any_of(terms.begin(), terms.end(), [&](const std::u16string& term) {
    return !term.empty() && (bytes.find(utf16ToUtf8(term)) != std::string::npos ||
                             !TextSearch::find(property, term).empty());
  });
}

// Whether one of the sequences `object` is drawn in has a text property spelling a term.
bool insideSpellingSequence(const PDFiumAPI& api,
                            FPDF_PAGEOBJECT object,
                            const std::vector<std::u16string>& terms) {
  const int marks = std::min(std::max(api.FPDFPageObj_CountMarks(object), 0), kMaxMarks);
  for (int m = 0; m < marks; ++m) {
    FPDF_PAGEOBJECTMARK mark = api.FPDFPageObj_GetMark(object, static_cast<unsigned long>(m));
    if (mark == nullptr) {
      continue;
    }
    for (const char* key : kTextKeys) {
      if (spells(propertyText(api, mark, key), terms)) {
        return true;
      }
    }
  }
  return false;
}

// Surrogate values become U+FFFD so that the later UTF-8 conversion gets well-formed pairs; values
// above 0x10FFFF add nothing. For 0x1F600, v is 0xF600, giving the pair 0xD83D, 0xDE00.
void appendScalar(unsigned int u, std::u16string& text) {
  if (u >= 0xD800 && u <= 0xDFFF) {
    text += u'\uFFFD';
  } else if (u < 0x10000) {
    text += static_cast<char16_t>(u);
  } else if (u <= 0x10FFFF) {
    const unsigned int v = u - 0x10000;
    text += static_cast<char16_t>(0xD800 + (v >> 10));
    text += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
  }
}

// The characters of each listed page whose text object `picks` (judged once per object),
// in PDFium's order; pages where it picks none are left out.
using ObjectPick =
    std::function<bool(const PDFiumAPI& api, FPDF_PAGEOBJECT object, std::int64_t page)>;
std::map<std::int64_t, std::string> pickedText(const std::filesystem::path& file,
                                               const std::vector<std::int64_t>& pages,
                                               const ObjectPick& picks) {
  std::map<std::int64_t, std::string> found;
  // Declared before the document so that it is destroyed after it: the pages must close while the
  // session is still held.
  PDFiumSession pdfium;
  // Inside a read scope, the document and text pages the run's other readers loaded.
  PDFiumTextPages document(pdfium, file);
  if (!document) {
    return found;
  }
  const PDFiumAPI& api = pdfium.api();
  const std::int64_t count = document.pageCount();
  for (std::int64_t index : pages) {
    if (index < 0 || index >= count || found.contains(index)) {
      continue;
    }
    const PDFiumTextPage& textPage = document.textPage(static_cast<int>(index));
    if (!textPage) {
      continue;
    }
    // Made anew for each page, since object handles mean something only within their loaded page.
    // An object with 500 characters costs one call to `picks`.
    std::map<FPDF_PAGEOBJECT, bool> judged;
    std::u16string text;
    const int characters = std::max(api.FPDFText_CountChars(textPage.get()), 0);
    for (int i = 0; i < characters; ++i) {
      FPDF_PAGEOBJECT object = api.FPDFText_GetTextObject(textPage.get(), i);
      if (object == nullptr) {
        continue;
      }
      auto [at, fresh] = judged.try_emplace(object, false);
      if (fresh) {
        at->second = picks(api, object, index);
      }
      if (at->second) {
        appendScalar(api.FPDFText_GetUnicode(textPage.get(), i), text);
      }
    }
    if (!text.empty()) {
      found[index] = utf16ToUtf8(text);
    }
  }
  return found;
}

}  // namespace

std::map<std::int64_t, std::string> PDFiumTextParts::spellingTerms(
    const std::filesystem::path& file,
    const TermsByPage& terms) {
  std::map<std::int64_t, std::vector<std::u16string>> needles;
  std::vector<std::int64_t> pages;
  for (const auto& [page, pageTerms] : terms) {
    for (const std::string& term : pageTerms) {
      if (!term.empty()) {
        needles[page].push_back(utf8ToUtf16(term));
      }
    }
    // A page whose terms are all empty has no needles and is not read. This also keeps needles.at
    // from throwing in the test below.
    if (needles.contains(page)) {
      pages.push_back(page);
    }
  }
  return pickedText(file, pages,
                    [&](const PDFiumAPI& api, FPDF_PAGEOBJECT object, std::int64_t page) {
                      return insideSpellingSequence(api, object, needles.at(page));
                    });
}

std::map<std::int64_t, std::string> PDFiumTextParts::invisible(
    const std::filesystem::path& file,
    const std::vector<std::int64_t>& pages) {
  return pickedText(file, pages, [](const PDFiumAPI& api, FPDF_PAGEOBJECT object, std::int64_t) {
    const int mode = api.FPDFTextObj_GetTextRenderMode(object);
    // Neither mode paints glyphs. Modes that fill or stroke as well as clip do not count, and
    // colour or covering content plays no part.
    return mode == FPDF_TEXTRENDERMODE_INVISIBLE || mode == FPDF_TEXTRENDERMODE_CLIP;
  });
}

}  // namespace velkano
