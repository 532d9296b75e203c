#include "analysis/support_analyzer.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "analysis/term_search.h"
#include "model/notification_catalog.h"
#include "pdf/content_tokenizer.h"
#include "pdf/font_decoder.h"
#include "pdf/pdf_token.h"
#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "precision/font_scope.h"

namespace velkano {

namespace {

using Decoder = std::shared_ptr<const FontDecoder>;
// The used fonts, by the identity of their font dictionaries (walked in this order).
using UsedFonts = std::map<ObjectID, Decoder>;

// The text each font showed in one group of streams.
struct ShownText {
  Decoder decoder;
  std::string text;
};
using GroupText = std::map<ObjectID, ShownText>;

bool containsAnyTerm(const std::string& text, const std::vector<std::string>& terms) {
  for (const std::string& term : terms) {
    if (TermSearch::contains(text, term)) {
      return true;
    }
  }
  return false;
}

bool isUnmappedComposite(const FontDecoder& decoder) {
  return decoder.isType0() && !decoder.hasToUnicode();
}

void appendDecoded(const FontDecoder& decoder, const PDFToken& token, std::string& out) {
  if (token.kind != PDFToken::Kind::string && token.kind != PDFToken::Kind::hex) {
    return;
  }
  if (const Bytes* bytes = token.bytes()) {
    for (const Glyph& glyph : decoder.decode(*bytes)) {
      out += glyph.unicode;
    }
  }
}

// The text shown with each font in `streams`, read as one sequence with `resources`; the
// decoders of indirect fonts come from `decoders`, shared by every page of the analysis.
GroupText scanStreams(const std::vector<ObjectHandle>& streams,
                      OptHandle resources,
                      const QPDFDocument& doc,
                      FontScope::SharedDecoders& decoders) {
  FontScope scope(doc, resources, &decoders);
  GroupText shown;
  Decoder current;
  // The operands since the last operator, which may stand in an earlier stream of the
  // group: each stream's tokens are kept until the group is read.
  std::vector<std::vector<PDFToken>> read;
  std::vector<const PDFToken*> stack;
  for (ObjectHandle stream : streams) {
    std::optional<Bytes> data = doc.streamData(stream);
    if (!data) {
      continue;
    }
    read.push_back(ContentTokenizer::tokenizeFolded(*data));
    for (const PDFToken& token : read.back()) {
      if (token.kind != PDFToken::Kind::op) {
        stack.push_back(&token);
        continue;
      }
      if (token.isOperator("Tf")) {
        current.reset();
        if (stack.size() >= 2 && stack[stack.size() - 2]->kind == PDFToken::Kind::name) {
          if (const std::string* name = stack[stack.size() - 2]->text()) {
            current = scope.decoder(*name);
          }
        }
        if (current) {
          shown.try_emplace(current->objectID(), ShownText{current, ""});
        }
      } else if (current && !stack.empty() &&
                 (token.isOperator("Tj") || token.isOperator("TJ") || token.isOperator("'") ||
                  token.isOperator("\""))) {
        std::string& text = shown[current->objectID()].text;
        const PDFToken& top = *stack.back();
        if (token.isOperator("TJ")) {
          if (const std::vector<PDFToken>* items = top.items()) {
            for (const PDFToken& item : *items) {
              appendDecoded(*current, item, text);
            }
          }
        } else {
          appendDecoded(*current, top, text);
        }
      }
      stack.clear();
    }
  }
  return shown;
}

// The groups of one page: its content streams, then every form reached from its own
// resources through forms' own resources, each form once.
std::vector<GroupText> scanPage(ObjectHandle page,
                                const QPDFDocument& doc,
                                FontScope::SharedDecoders& decoders) {
  std::vector<GroupText> groups;
  OptHandle resources = doc.get(page, "/Resources");
  groups.push_back(scanStreams(doc.pageContentStreams(page), resources, doc, decoders));
  std::set<ObjectID> visited;
  std::vector<ObjectHandle> pending;  // resources whose forms are still to be scanned
  if (resources) {
    pending.push_back(*resources);
  }
  while (!pending.empty()) {
    ObjectHandle current = pending.back();
    pending.pop_back();
    OptHandle xobjects = doc.get(current, "/XObject");
    if (!xobjects || !doc.isDictionary(*xobjects)) {
      continue;
    }
    for (const std::string& key : doc.keys(*xobjects)) {
      OptHandle form = doc.get(*xobjects, key);
      if (!form || !doc.isStream(*form)) {
        continue;
      }
      OptHandle subtype = doc.get(*form, "/Subtype");
      if (!subtype || doc.name(*subtype) != "/Form" ||
          !visited.insert(doc.objectID(*form)).second) {
        continue;
      }
      OptHandle own = doc.get(*form, "/Resources");
      groups.push_back(scanStreams({*form}, own, doc, decoders));
      if (own) {
        pending.push_back(*own);
      }
    }
  }
  return groups;
}

// Enters the fonts of one page into `used`: every font whose shown text contains a term;
// and, when the page holds a term at all (in the text a viewer extracts, or in any font's
// text), every composite font without a ToUnicode map that showed text there, since its
// glyphs decode to U+FFFD and can never be seen to contain a term.
void enterUsedFonts(const std::vector<GroupText>& groups,
                    bool pageTextHasTerm,
                    const std::vector<std::string>& terms,
                    UsedFonts& used) {
  bool pageHasTerm = pageTextHasTerm;
  for (const GroupText& group : groups) {
    for (const auto& [id, shown] : group) {
      if (containsAnyTerm(shown.text, terms)) {
        used.try_emplace(id, shown.decoder);
        pageHasTerm = true;
      }
    }
  }
  if (!pageHasTerm) {
    return;
  }
  for (const GroupText& group : groups) {
    for (const auto& [id, shown] : group) {
      if (isUnmappedComposite(*shown.decoder) && !shown.text.empty()) {
        used.try_emplace(id, shown.decoder);
      }
    }
  }
}

SupportEvaluation strictOnly(const std::string& detail, const std::string& notice) {
  return SupportEvaluation{Support{SupportMode::strictOnly, "unreliable_font", detail},
                           {NotificationCatalog::event("strict_unsupported_font", notice)}};
}

}  // namespace

SupportEvaluation SupportAnalyzer::analyze(const std::filesystem::path& url,
                                           const std::vector<std::int64_t>& pages,
                                           const std::vector<std::string>& terms) {
  std::shared_ptr<const QPDFDocument> doc;
  try {
    doc = QPDFDocument::openForReading(url);
  } catch (const QPDFError& e) {
    return strictOnly("qpdf could not open the input; Strict rasterization only.",
                      "qpdf: " + e.description());
  } catch (const std::exception& e) {
    return strictOnly("qpdf could not open the input; Strict rasterization only.",
                      std::string("qpdf: ") + e.what());
  }
  const SupportEvaluation ok{Support{SupportMode::precision, "ok", std::nullopt}, {}};
  std::vector<std::int64_t> valid;
  std::int64_t count = doc->pageCount();
  for (std::int64_t index : pages) {
    if (index >= 0 && index < count) {
      valid.push_back(index);
    }
  }
  if (valid.empty() || terms.empty()) {
    return ok;
  }
  std::vector<std::string> pageTexts = PDFiumVerifier::pageTexts(url);
  UsedFonts used;
  // The analysis changes nothing: each font is read once for every page that uses it.
  FontScope::SharedDecoders decoders;
  for (std::int64_t index : valid) {
    OptHandle page = doc->page(index);
    if (!page) {
      continue;
    }
    auto at = static_cast<std::size_t>(index);
    bool viewerTextHasTerm = at < pageTexts.size() && containsAnyTerm(pageTexts[at], terms);
    enterUsedFonts(scanPage(*page, *doc, decoders), viewerTextHasTerm, terms, used);
  }
  for (const auto& [id, decoder] : used) {
    if (isUnmappedComposite(*decoder)) {
      std::string sentence = "Font " + decoder->base() + " is Type0 without ToUnicode.";
      return strictOnly(sentence, sentence);
    }
  }
  return ok;
}

}  // namespace velkano
