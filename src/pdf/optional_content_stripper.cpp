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

}  // namespace

std::vector<PDFToken> OptionalContentStripper::strip(std::vector<PDFToken> tokens) {
  if (std::none_of(tokens.begin(), tokens.end(),
                   [](const PDFToken& token) { return token.isOperator("BDC"); })) {
    return tokens;  // no marked section at all: nothing to strip, nothing to move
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

std::optional<Bytes> OptionalContentStripper::stripStream(std::string_view data) {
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
