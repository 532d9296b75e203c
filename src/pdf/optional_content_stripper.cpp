#include "pdf/optional_content_stripper.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include <utility>

#include "pdf/content_tokenizer.h"

namespace velkano {

namespace {

bool opensSection(const std::vector<PDFToken>& out) {
  if (out.size() < 2) {
    return false;
  }
  const PDFToken& property = out[out.size() - 1];
  const PDFToken& tag = out[out.size() - 2];
  return property.kind == PDFToken::Kind::name && tag.isName("OC");
}

// Whether some BDC of `tokens` (at any depth of arrays) follows "/OC /name" in its own list.
// A section is only ever cut at such a BDC: without one, strip changes nothing.
bool anySectionOpener(const std::vector<PDFToken>& tokens) {
  std::vector<const std::vector<PDFToken>*> work{&tokens};
  while (!work.empty()) {
    const std::vector<PDFToken>& list = *work.back();
    work.pop_back();
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (const std::vector<PDFToken>* items = list[i].items()) {
        work.push_back(items);
      } else if (i >= 2 && list[i].isOperator("BDC") && list[i - 1].kind == PDFToken::Kind::name &&
                 list[i - 2].isName("OC")) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::vector<PDFToken> OptionalContentStripper::strip(std::vector<PDFToken> tokens) {
  if (!anySectionOpener(tokens)) {
    return tokens;  // no optional-content section: nothing to strip, nothing to move
  }
  std::vector<PDFToken> out;
  out.reserve(tokens.size());
  std::size_t i = 0;
  while (i < tokens.size()) {
    PDFToken& token = tokens[i];
    if (!token.isOperator("BDC") || !opensSection(out)) {
      out.push_back(std::move(token));
      ++i;
      continue;
    }
    out.pop_back();
    out.pop_back();
    std::size_t depth = 1;
    ++i;
    while (i < tokens.size() && depth > 0) {
      const PDFToken& skipped = tokens[i++];
      if (skipped.isOperator("BDC") || skipped.isOperator("BMC")) {
        ++depth;
      } else if (skipped.isOperator("EMC")) {
        --depth;
      }
    }
  }
  return out;
}

std::vector<PDFToken> OptionalContentStripper::stripFolded(std::string_view data) {
  std::vector<PDFToken> folded = ContentTokenizer::tokenizeFolded(data);
  // The three tokens that open a section are no brackets, so they stand side by side in
  // the folded lists too: without them there, there is nothing to cut.
  if (!anySectionOpener(folded)) {
    return folded;
  }
  return ArrayBuilder::build(strip(ContentTokenizer::tokenize(data)));
}

std::optional<Bytes> OptionalContentStripper::stripStream(std::string_view data) {
  // The name that tags a section is written "/OC" (a name's bytes as they stand): bytes
  // without it hold no section.
  if (data.find("/OC") == std::string_view::npos) {
    return std::nullopt;
  }
  std::vector<PDFToken> tokens = ContentTokenizer::tokenize(data);
  std::size_t before = tokens.size();
  std::vector<PDFToken> stripped = strip(std::move(tokens));
  if (stripped.size() == before) {
    return std::nullopt;
  }
  return ContentTokenizer::serialize(stripped);
}

std::vector<std::int64_t> OptionalContentStripper::stripDocument(QPDFDocument& document) {
  std::vector<std::int64_t> pages;
  std::unordered_set<ObjectID, ObjectIDHash> read;      // each stream is stripped once
  std::unordered_set<ObjectID, ObjectIDHash> stripped;  // those that lost a section
  const std::int64_t count = document.pageCount();
  for (std::int64_t i = 0; i < count; ++i) {
    OptHandle page = document.page(i);
    if (!page) {
      continue;
    }
    bool lost = false;
    for (ObjectHandle stream : document.contentStreamsWithForms(*page)) {
      const ObjectID id = document.objectID(stream);
      if (!read.insert(id).second) {
        lost = lost || stripped.contains(id);
        continue;
      }
      std::optional<Bytes> data = document.streamData(stream);
      // A section opens with the operator BDC, whose bytes any stream holding one contains.
      if (!data || data->find("BDC") == std::string::npos) {
        continue;
      }
      if (std::optional<Bytes> result = stripStream(*data)) {
        document.replaceStreamData(stream, *result);
        stripped.insert(id);
        lost = true;
      }
    }
    if (lost) {
      pages.push_back(i);
    }
  }
  return pages;
}

}  // namespace velkano
