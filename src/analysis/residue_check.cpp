#include "analysis/residue_check.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "analysis/cleanup_inspector.h"
#include "analysis/term_search.h"
#include "pdf/content_tokenizer.h"
#include "pdf/pdf_text_string.h"
#include "pdf/pdf_token.h"
#include "pdf/text_search.h"
#include "platform/hex.h"
#include "platform/number_text.h"
#include "precision/content_editor.h"
#include "precision/font_scope.h"

namespace velkano {

namespace {

using IDSet = std::unordered_set<ObjectID, ObjectIDHash>;

// Forms inside forms, patterns inside patterns: deeper nesting is not followed.
constexpr int maxDrawDepth = 16;

// One stream a page draws, with the resources its fonts are looked up in.
struct DrawnStream {
  ObjectHandle stream = 0;
  OptHandle resources;
  std::int64_t page = -1;
  ResidueCheck::DrawnKind kind = ResidueCheck::DrawnKind::content;
};

std::string objectName(const QPDFDocument& document, ObjectHandle handle) {
  const ObjectID id = document.objectID(handle);
  if (id.kind != ObjectID::Kind::indirect) {
    return "direct";
  }
  return NumberText::integer(id.number) + " " + NumberText::integer(id.generation);
}

bool isImage(const QPDFDocument& document, ObjectHandle stream) {
  const OptHandle dictionary = document.dictionary(stream);
  if (!dictionary) {
    return false;
  }
  const OptHandle subtype = document.get(*dictionary, "/Subtype");
  return subtype && document.name(*subtype) == "/Image";
}

// A font program (its /Length1, /Length2 or /Length3, or a compact or OpenType /Subtype) or
// an ICC color profile (/N without a /Subtype): binary data, not text.
bool isBinaryData(const QPDFDocument& document, ObjectHandle stream) {
  const OptHandle dictionary = document.dictionary(stream);
  if (!dictionary) {
    return false;
  }
  if (document.hasKey(*dictionary, "/Length1") || document.hasKey(*dictionary, "/Length2") ||
      document.hasKey(*dictionary, "/Length3")) {
    return true;
  }
  const OptHandle subtype = document.get(*dictionary, "/Subtype");
  if (!subtype) {
    return document.hasKey(*dictionary, "/N");
  }
  const std::optional<std::string> name = document.name(*subtype);
  return name == "/Type1C" || name == "/CIDFontType0C" || name == "/OpenType";
}

// Every stream a page draws: its content streams, then the forms, tiling patterns and Type 3
// glyph procedures their resources reach, each once per page.
std::vector<DrawnStream> drawnStreams(const QPDFDocument& document,
                                      ObjectHandle page,
                                      std::int64_t index) {
  std::vector<DrawnStream> result;
  IDSet seen;
  using Kind = ResidueCheck::DrawnKind;
  struct Item {
    ObjectHandle stream;
    OptHandle resources;
    int depth;
    Kind kind;
  };
  std::vector<Item> work;
  const OptHandle pageResources = document.getInherited(page, "/Resources");
  for (ObjectHandle stream : document.pageContentStreams(page)) {
    work.push_back({stream, pageResources, 0, Kind::content});
  }
  auto reach = [&](OptHandle resources, int depth) {
    if (!resources || depth >= maxDrawDepth) {
      return;
    }
    auto values = [&](std::string_view category, auto&& each) {
      const OptHandle dictionary = document.get(*resources, category);
      if (!dictionary || !document.isDictionary(*dictionary)) {
        return;
      }
      for (const std::string& key : document.keys(*dictionary)) {
        if (const OptHandle value = document.get(*dictionary, key)) {
          each(*value);
        }
      }
    };
    values("/XObject", [&](ObjectHandle value) {
      if (document.isStream(value) && !isImage(document, value)) {
        work.push_back({value, resources, depth + 1, Kind::form});
      }
    });
    values("/Pattern", [&](ObjectHandle value) {
      if (document.isStream(value)) {  // a tiling pattern; shadings are dictionaries
        work.push_back({value, resources, depth + 1, Kind::pattern});
      }
    });
    values("/Font", [&](ObjectHandle font) {
      const OptHandle subtype = document.get(font, "/Subtype");
      const OptHandle procedures = document.get(font, "/CharProcs");
      if (!subtype || document.name(*subtype) != "/Type3" || !procedures ||
          !document.isDictionary(*procedures)) {
        return;
      }
      OptHandle fontResources = document.get(font, "/Resources");
      if (!fontResources || !document.isDictionary(*fontResources)) {
        fontResources = resources;
      }
      for (const std::string& key : document.keys(*procedures)) {
        const OptHandle procedure = document.get(*procedures, key);
        if (procedure && document.isStream(*procedure)) {
          work.push_back({*procedure, fontResources, depth + 1, Kind::type3Procedure});
        }
      }
    });
  };
  while (!work.empty()) {
    Item item = work.back();
    work.pop_back();
    if (!seen.insert(document.objectID(item.stream)).second) {
      continue;
    }
    if (const OptHandle dictionary = document.dictionary(item.stream)) {
      if (const OptHandle own = document.get(*dictionary, "/Resources");
          own && document.isDictionary(*own)) {
        item.resources = own;
      }
    }
    result.push_back({item.stream, item.resources, index, item.kind});
    reach(item.resources, item.depth);
  }
  return result;
}

bool isShowOperator(const PDFToken& token) {
  return token.isOperator("Tj") || token.isOperator("TJ") || token.isOperator("'") ||
         token.isOperator("\"");
}

// The terms of a run, prepared once for the forms they can take in a file's bytes. Every
// form is compared with the term matcher's rules (TextSearch::find, as TermSearch::contains).
class TermForms {
 public:
  explicit TermForms(const std::vector<std::string>& terms) {
    for (const std::string& term : terms) {
      if (!term.empty()) {
        terms_.push_back(utf8ToUtf16(term));
        const std::u16string& units = terms_.back();
        readsAsLatin1_.push_back(std::all_of(units.begin(), units.end(), [](char16_t unit) {
          return (unit >= 0x20 && unit <= 0x7E) || (unit >= 0xA1 && unit <= 0xFF);
        }));
        const bool plain = std::all_of(units.begin(), units.end(),
                                       [](char16_t unit) { return unit >= 0x20 && unit <= 0x7E; });
        std::string kept;
        if (plain) {
          for (char16_t unit : units) {
            if (keptInPlainText(static_cast<char>(unit))) {
              kept.push_back(static_cast<char>(unit));
            }
          }
        }
        plainKept_.push_back(std::move(kept));
      }
    }
  }

  // Whether the text holds a term. Text of printable ASCII, tabs and line breaks is reduced
  // once to its characters other than white space and hyphens: the matcher compares such text
  // with a term of printable ASCII character for character, and every occurrence (wrapped,
  // hyphenated at a line end or letter-spaced alike) keeps the term's other characters in
  // order with only white space and hyphens between them, so a term whose reduced form the
  // reduced text lacks is not there. Only the terms left are looked for with the matcher.
  bool inText(std::string_view utf8) const {
    if (utf8.empty()) {
      return false;
    }
    const bool plainText = std::all_of(utf8.begin(), utf8.end(), [](char c) {
      return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r';
    });
    if (!plainText) {
      return inUnits(utf8ToUtf16(utf8));
    }
    std::string reduced;
    reduced.reserve(utf8.size());
    for (char c : utf8) {
      if (keptInPlainText(c)) {
        reduced.push_back(c);
      }
    }
    std::optional<std::u16string> units;
    for (std::size_t t = 0; t < terms_.size(); ++t) {
      if (!plainKept_[t].empty() && reduced.find(plainKept_[t]) == std::string::npos) {
        continue;
      }
      if (!units) {
        units = utf8ToUtf16(utf8);
      }
      if (!TextSearch::find(*units, terms_[t]).empty()) {
        return true;
      }
    }
    return false;
  }

  // A string's bytes: as a text string, and, without a byte-order mark, as UTF-16BE too.
  bool inString(std::string_view bytes) const {
    if (inReadings(bytes)) {
      return true;
    }
    return !startsWithMark(bytes) && bytes.find('\0') != std::string_view::npos &&
           inUTF16BE(bytes, 0);
  }

  // The decoded bytes of a stream no font draws: the bytes as text, with names' "#xx"
  // escapes decoded, each hexadecimal string's bytes as a string and, unless the stream is
  // binary data (a font program, a color profile), as UTF-16BE at either byte alignment: in
  // a font program's many kilobytes of binary a term of one CJK character stands as two
  // bytes somewhere by chance, and the text reading already finds the UTF-16BE form of every
  // Latin-1 term there.
  bool inStream(std::string_view bytes, bool binary) const {
    if (inReadings(bytes)) {
      return true;
    }
    if (inEscapedNames(bytes)) {
      return true;
    }
    for (std::size_t offset = 0; offset < 2 && !binary; ++offset) {
      if (mayHoldUTF16BE(bytes, offset) && inUTF16BE(bytes, offset)) {
        return true;
      }
    }
    return inHexStrings(bytes);
  }

 private:
  static bool startsWithMark(std::string_view bytes) {
    return bytes.size() >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') ||
                                 (bytes[0] == '\xFF' && bytes[1] == '\xFE'));
  }

  // The bytes read as a text string and, after a byte-order mark, byte by byte too: bytes
  // that only begin like UTF-16 still show what follows to anyone reading the file.
  bool inReadings(std::string_view bytes) const {
    return inText(ResidueCheck::stringText(bytes)) ||
           (startsWithMark(bytes) && inText(readPDFTextString(bytes.substr(2))));
  }

  bool inUnits(std::u16string_view text) const {
    return std::any_of(terms_.begin(), terms_.end(), [&](const std::u16string& term) {
      return !TextSearch::find(text, term).empty();
    });
  }

  bool inUTF16BE(std::string_view bytes, std::size_t offset) const {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = offset; i + 1 < bytes.size(); i += 2) {
      units.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                            static_cast<unsigned char>(bytes[i + 1])));
    }
    return inUnits(units);
  }

  // Whether some term can stand in the bytes as UTF-16BE from `offset` without the text
  // reading finding it. That reading finds every term whose characters are ISO Latin-1
  // printables: each such character is one code unit "00 xx" whose byte xx reads as the
  // character itself, and the matcher ignores the NULs between them (U+0000 is ignorable to
  // the collation it falls back on for text that is not plain ASCII). Of the other terms, one
  // that starts with an ASCII letter or digit can stand there only where that unit's two
  // bytes stand on a unit boundary: a cheap test that spares most streams the conversion.
  bool mayHoldUTF16BE(std::string_view bytes, std::size_t offset) const {
    for (std::size_t t = 0; t < terms_.size(); ++t) {
      if (readsAsLatin1_[t]) {
        continue;
      }
      const char16_t first = terms_[t].front();
      const bool asciiWord = (first >= u'0' && first <= u'9') || (first >= u'A' && first <= u'Z') ||
                             (first >= u'a' && first <= u'z');
      if (!asciiWord) {
        return true;
      }
      const char unit[2] = {'\0', static_cast<char>(first)};
      for (std::size_t at = bytes.find(std::string_view(unit, 2), offset);
           at != std::string_view::npos; at = bytes.find(std::string_view(unit, 2), at + 1)) {
        if ((at - offset) % 2 == 0) {
          return true;
        }
      }
    }
    return false;
  }

  static bool isDelimiterOrSpace(char c) {
    return std::string_view("()<>[]{}/% \t\r\n\f", 15).find(c) != std::string_view::npos ||
           c == '\0';
  }

  // Every name written with a "#xx" escape, decoded (a name without one is in the text).
  bool inEscapedNames(std::string_view bytes) const {
    for (std::size_t at = bytes.find('/'); at != std::string_view::npos; at = bytes.find('/', at)) {
      std::size_t end = at + 1;
      while (end < bytes.size() && !isDelimiterOrSpace(bytes[end])) {
        ++end;
      }
      const std::string_view name = bytes.substr(at + 1, end - at - 1);
      if (name.find('#') != std::string_view::npos &&
          inText(ResidueCheck::stringText(PDFToken::decodeNameEscapes(name)))) {
        return true;
      }
      at = end;
    }
    return false;
  }

  // Every "<...>" of hexadecimal digits and white space (not "<<"), its bytes read as a
  // string (a last odd digit followed by 0). Each byte is looked at by one scan at most.
  bool inHexStrings(std::string_view bytes) const {
    for (std::size_t at = bytes.find('<'); at != std::string_view::npos;
         at = bytes.find('<', at + 1)) {
      if (at + 1 < bytes.size() && bytes[at + 1] == '<') {
        ++at;  // a dictionary
        continue;
      }
      std::string decoded;
      int pending = -1;
      std::size_t end = at + 1;
      for (; end < bytes.size() && bytes[end] != '>'; ++end) {
        const char c = bytes[end];
        const int value = hexDigitValue(static_cast<unsigned char>(c));
        if (value < 0) {
          if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0') {
            continue;
          }
          break;
        }
        if (pending < 0) {
          pending = value;
        } else {
          decoded.push_back(static_cast<char>((pending << 4) | value));
          pending = -1;
        }
      }
      if (end >= bytes.size() || bytes[end] != '>') {
        at = end > at ? end - 1 : at;
        continue;
      }
      if (pending >= 0) {
        decoded.push_back(static_cast<char>(pending << 4));
      }
      if (!decoded.empty() && inString(decoded)) {
        return true;
      }
      at = end;
    }
    return false;
  }

  // A character of printable ASCII other than the space and the hyphen.
  static bool keptInPlainText(char c) { return c > 0x20 && c <= 0x7E && c != '-'; }

  std::vector<std::u16string> terms_;
  std::vector<bool> readsAsLatin1_;  // per term: found in UTF-16BE by the text reading
  // Per term of printable ASCII: its characters other than white space and hyphens (empty
  // for any other term, which is always looked for).
  std::vector<std::string> plainKept_;
};

// Whether a string or name of a content stream that no font draws (a marked-content
// property, an inline dictionary, an operand of another operator) holds a term.
bool undrawnTextHolds(const std::vector<PDFToken>& tokens, const TermForms& terms) {
  std::vector<const PDFToken*> work;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const bool shown =
        i + 1 < tokens.size() && isShowOperator(tokens[i + 1]) &&
        (tokens[i].kind == PDFToken::Kind::string || tokens[i].kind == PDFToken::Kind::hex ||
         (tokens[i].kind == PDFToken::Kind::array && tokens[i + 1].isOperator("TJ")));
    if (!shown) {
      work.push_back(&tokens[i]);
    }
  }
  while (!work.empty()) {
    const PDFToken& token = *work.back();
    work.pop_back();
    if ((token.kind == PDFToken::Kind::string || token.kind == PDFToken::Kind::hex) &&
        token.bytes() && terms.inText(ResidueCheck::stringText(*token.bytes()))) {
      return true;
    }
    if (token.kind == PDFToken::Kind::name && token.text() &&
        terms.inText(PDFToken::decodeNameEscapes(*token.text()))) {
      return true;
    }
    if (const std::vector<PDFToken>* items = token.items()) {
      for (const PDFToken& item : *items) {
        work.push_back(&item);
      }
    }
  }
  return false;
}

// Whether a drawn stream spells a term through its fonts or in a string no font draws.
bool spells(const QPDFDocument& document,
            ObjectHandle stream,
            OptHandle resources,
            const std::vector<std::string>& terms,
            FontScope::SharedDecoders* decoders) {
  std::optional<Bytes> data = document.streamData(stream);
  if (!data) {
    return false;
  }
  FontScope fonts(document, resources, decoders);
  ContentEditor::FontSet matched;
  Bytes copy = *data;
  return ContentEditor::editTerms(copy, terms, fonts, matched) ||
         undrawnTextHolds(ContentTokenizer::tokenizeFolded(*data), TermForms(terms));
}

class Search {
 public:
  Search(const QPDFDocument& document, const ResidueCheck::PageTerms& pageTerms)
      : document_(document) {
    for (const auto& [page, terms] : pageTerms) {
      for (const std::string& term : terms) {
        if (!term.empty() && std::find(all_.begin(), all_.end(), term) == all_.end()) {
          all_.push_back(term);
        }
      }
    }
    pageTerms_ = &pageTerms;
    forms_ = TermForms(all_);
  }

  ResidueResult run() {
    ResidueResult result;
    result.opened = true;
    if (all_.empty()) {
      return result;
    }
    surveyPages();
    for (auto& [id, drawn] : drawn_) {
      if (!drawn.terms.empty()) {
        searchDrawn(drawn, result);
      }
    }
    walkObjects(result);
    return result;
  }

 private:
  struct Drawn {
    DrawnStream stream;
    std::vector<std::string> terms;  // of every page that draws it
    bool known = false;
  };

  void surveyPages() {
    const std::int64_t count = document_.pageCount();
    for (std::int64_t index = 0; index < count; ++index) {
      const OptHandle page = document_.page(index);
      if (!page) {
        continue;
      }
      const auto found = pageTerms_->find(index);
      for (const DrawnStream& stream : drawnStreams(document_, *page, index)) {
        Drawn& drawn = drawn_[document_.objectID(stream.stream)];
        if (!drawn.known) {
          drawn.stream = stream;
          drawn.known = true;
        }
        if (found != pageTerms_->end()) {
          for (const std::string& term : found->second) {
            if (!term.empty() &&
                std::find(drawn.terms.begin(), drawn.terms.end(), term) == drawn.terms.end()) {
              drawn.terms.push_back(term);
            }
          }
          drawn.stream.page = index;
        }
      }
    }
  }

  void searchDrawn(const Drawn& drawn, ResidueResult& result) {
    std::optional<Bytes> data = document_.streamData(drawn.stream.stream);
    const std::string object = objectName(document_, drawn.stream.stream);
    if (!data) {
      return;  // stays for the stream step, which reports what it cannot read
    }
    if (undrawnTextHolds(ContentTokenizer::tokenizeFolded(*data), TermForms(drawn.terms))) {
      result.hits.push_back({object, "marked_content", drawn.stream.page});
      return;  // the editor reads such a property as a match too
    }
    // The dry run edits the stream's own bytes: they are not needed after it.
    FontScope fonts(document_, drawn.stream.resources, &decoders_);
    ContentEditor::FontSet matched;
    if (ContentEditor::editTerms(*data, drawn.terms, fonts, matched)) {
      result.hits.push_back({object, "drawn_text", drawn.stream.page});
    }
  }

  void note(ResidueResult& result,
            const std::string& object,
            const char* place,
            bool keptContainer) {
    const ResidueHit hit{object, place, -1, keptContainer};
    if (std::find(result.hits.begin(), result.hits.end(), hit) == result.hits.end()) {
      result.hits.push_back(hit);
    }
  }

  // Every object reachable from the trailer, each once, with an explicit work list.
  void walkObjects(ResidueResult& result) {
    const OptHandle trailer = document_.trailer();
    if (!trailer) {
      return;
    }
    IDSet visited;
    struct Item {
      ObjectHandle handle;
      std::string holder;  // the indirect object the place belongs to
      bool keptContainer = false;
    };
    const OptHandle root = document_.root();
    const ObjectID rootID = root ? document_.objectID(*root) : ObjectID{};
    // The edges into containers the user may keep. Everything reachable another way is
    // walked first, so an object shared with page content never counts as a container's.
    const auto intoKeptContainer = [&](ObjectHandle holder, const std::string& key) {
      if (document_.objectID(holder) == document_.objectID(*trailer)) {
        return key == "/Info";
      }
      if (root && document_.objectID(holder) == rootID) {
        return key == "/AcroForm" || key == "/Metadata";
      }
      if (key != "/Annots") {
        return false;
      }
      const OptHandle type = document_.get(holder, "/Type");
      return type && document_.isName(*type) && document_.name(*type) == "/Page";
    };
    std::vector<Item> work{{*trailer, "trailer", false}};
    std::vector<Item> containers;
    while (!work.empty() || !containers.empty()) {
      if (work.empty()) {
        work.push_back(std::move(containers.back()));
        containers.pop_back();
      }
      Item item = std::move(work.back());
      work.pop_back();
      const ObjectHandle h = item.handle;
      const ObjectID id = document_.objectID(h);
      if (id.kind == ObjectID::Kind::indirect) {
        if (!visited.insert(id).second) {
          continue;
        }
        ++result.objectsSearched;
        item.holder = objectName(document_, h);
      }
      if (document_.isString(h)) {
        if (const std::optional<Bytes> bytes = document_.stringBytes(h);
            bytes && forms_.inString(*bytes)) {
          note(result, item.holder, "string", item.keptContainer);
        }
        continue;
      }
      if (document_.isName(h)) {
        if (const std::optional<std::string> name = document_.name(h);
            name && forms_.inText(*name)) {
          note(result, item.holder, "name", item.keptContainer);
        }
        continue;
      }
      if (document_.isArray(h)) {
        const std::int64_t n = document_.arrayCount(h);
        for (std::int64_t i = n; i-- > 0;) {
          if (const OptHandle value = document_.arrayItem(h, i)) {
            work.push_back({*value, item.holder, item.keptContainer});
          }
        }
        continue;
      }
      OptHandle dictionary = h;
      if (document_.isStream(h)) {
        searchStream(h, item.holder, result, item.keptContainer);
        dictionary = document_.dictionary(h);
      } else if (!document_.isDictionary(h)) {
        continue;
      }
      if (!dictionary) {
        continue;
      }
      const std::vector<std::string> keys = document_.keys(*dictionary);
      for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        if (forms_.inText(*key)) {
          note(result, item.holder, "name", item.keptContainer);
        }
        if (const OptHandle value = document_.get(*dictionary, *key)) {
          if (!item.keptContainer && intoKeptContainer(*dictionary, *key)) {
            containers.push_back({*value, item.holder, true});
          } else {
            work.push_back({*value, item.holder, item.keptContainer});
          }
        }
      }
    }
  }

  // A stream's decoded bytes. The drawn content of pages was searched through its fonts
  // above (or is page text the run keeps); other content streams (appearance streams and
  // forms no page draws) are searched like any other stream, and for their glyph text too.
  void searchStream(ObjectHandle stream,
                    const std::string& object,
                    ResidueResult& result,
                    bool keptContainer) {
    if (isImage(document_, stream)) {
      return;
    }
    const auto drawn = drawn_.find(document_.objectID(stream));
    if (drawn != drawn_.end()) {
      return;
    }
    const std::optional<StreamBytes> data = document_.streamDataAtLevel(stream, DecodeLevel::all);
    const bool binary = isBinaryData(document_, stream);
    if (!data || !data->filtered) {
      // Data that no filter of ours can open is searched as stored.
      const std::optional<StreamBytes> stored =
          document_.streamDataAtLevel(stream, DecodeLevel::none);
      if (stored && forms_.inStream(stored->data, binary)) {
        note(result, object, "stream", keptContainer);
      }
      return;
    }
    if (forms_.inStream(data->data, binary)) {
      note(result, object, "stream", keptContainer);
      return;
    }
    const OptHandle dictionary = document_.dictionary(stream);
    const OptHandle subtype = dictionary ? document_.get(*dictionary, "/Subtype") : std::nullopt;
    if (subtype && document_.name(*subtype) == "/Form") {
      const OptHandle resources = document_.get(*dictionary, "/Resources");
      FontScope fonts(document_, resources, &decoders_);
      ContentEditor::FontSet matched;
      Bytes copy = data->data;
      if (ContentEditor::editTerms(copy, all_, fonts, matched)) {
        note(result, object, "drawn_text", keptContainer);
      }
    }
  }

  const QPDFDocument& document_;
  const ResidueCheck::PageTerms* pageTerms_ = nullptr;
  std::vector<std::string> all_;
  TermForms forms_{all_};
  std::unordered_map<ObjectID, Drawn, ObjectIDHash> drawn_;
  FontScope::SharedDecoders decoders_;
};

}  // namespace

std::set<ResidueCheck::DrawnKind> ResidueCheck::kindsSpellingTerms(
    const QPDFDocument& document,
    ObjectHandle page,
    const std::vector<std::string>& terms) {
  std::set<DrawnKind> kinds;
  if (terms.empty()) {
    return kinds;
  }
  FontScope::SharedDecoders decoders;
  for (const DrawnStream& drawn : drawnStreams(document, page, 0)) {
    if (drawn.kind != DrawnKind::pattern && drawn.kind != DrawnKind::type3Procedure) {
      continue;
    }
    if (kinds.contains(drawn.kind)) {
      continue;
    }
    if (spells(document, drawn.stream, drawn.resources, terms, &decoders)) {
      kinds.insert(drawn.kind);
    }
  }
  return kinds;
}

bool ResidueCheck::streamSpellsTerms(const QPDFDocument& document,
                                     ObjectHandle stream,
                                     OptHandle resources,
                                     const std::vector<std::string>& terms) {
  return !terms.empty() && spells(document, stream, resources, terms, nullptr);
}

std::set<std::int64_t> ResidueResult::drawnPages() const {
  std::set<std::int64_t> pages;
  for (const ResidueHit& hit : hits) {
    if (hit.page >= 0) {
      pages.insert(hit.page);
    }
  }
  return pages;
}

bool ResidueResult::hasDocumentHit() const {
  return std::any_of(hits.begin(), hits.end(), [](const ResidueHit& hit) { return hit.page < 0; });
}

ResidueResult ResidueResult::withoutKeptContainers() const {
  ResidueResult kept = *this;
  std::erase_if(kept.hits, [](const ResidueHit& hit) { return hit.keptContainer; });
  return kept;
}

bool ResidueCheck::holdsTerm(std::string_view text, const std::vector<std::string>& terms) {
  return std::any_of(terms.begin(), terms.end(),
                     [&](const std::string& term) { return TermSearch::contains(text, term); });
}

std::string ResidueCheck::stringText(std::string_view bytes) {
  return readPDFTextString(bytes);
}

ResidueResult ResidueCheck::search(const QPDFDocument& document, const PageTerms& pageTerms) {
  return Search(document, pageTerms).run();
}

ResidueResult ResidueCheck::search(const std::filesystem::path& file, const PageTerms& pageTerms) {
  const bool anyTerm = std::any_of(pageTerms.begin(), pageTerms.end(), [](const auto& entry) {
    return std::any_of(entry.second.begin(), entry.second.end(),
                       [](const std::string& term) { return !term.empty(); });
  });
  if (!anyTerm) {
    ResidueResult nothing;
    nothing.opened = true;  // no term, nowhere to look
    return nothing;
  }
  try {
    const std::shared_ptr<const QPDFDocument> document = QPDFDocument::openForReading(file);
    return search(*document, pageTerms);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace velkano
