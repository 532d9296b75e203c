/*
 * Saves and loads the term list as JSON and defines when two term texts are equal or blank. Both
 * directions drop blank terms through isBlank, which rests on trimmedText, while one bad element
 * makes the whole list absent instead of being skipped. Comparison and keys both go through
 * TextSearch, so they follow the same equivalence.
 */
#include "state/search_term.h"

#include <unicode/uchar.h>

#include "model/json_reader.h"
#include "pdf/text_search.h"
#include "pdf/utf8.h"

namespace velkano {

std::optional<std::string> SearchTerm::encodeList(const std::vector<SearchTerm>& terms) {
  nlohmann::json list = nlohmann::json::array();
  for (const SearchTerm& term : terms) {
    if (isBlank(term.text)) {
      continue;
    }
    // Tested before dump, which throws on text that is not UTF-8. Such bytes count as non-blank in
    // trimmedText, so the skip above does not hide them.
    if (!Utf8::isValid(term.text)) {
      return std::nullopt;
    }
    list.push_back({{"id", term.id.uuidString()}, {"text", term.text}, {"enabled", term.enabled}});
  }
  return list.dump();
}

std::optional<std::vector<SearchTerm>> SearchTerm::decodeList(std::string_view bytes) {
  try {
    nlohmann::json list = JsonReader::parse(bytes);
    const nlohmann::json& items = JsonReader::array(list, "terms");
    std::vector<SearchTerm> terms;
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::string path = JsonReader::element("terms", i);
      JsonReader::requireObject(items[i], path);
      std::optional<UUID> id = UUID::parse(JsonReader::requireString(items[i], "id", path));
      if (!id) {
        return std::nullopt;
      }
      SearchTerm term{*id, JsonReader::requireString(items[i], "text", path),
                      JsonReader::requireBoolean(items[i], "enabled", path)};
      if (!isBlank(term.text)) {
        terms.push_back(std::move(term));
      }
    }
    // Reached once every element has been read; anything thrown on the way, by the parser or by a
    // missing key, ends in the handler below as an absent list.
    return terms;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool SearchTerm::sameText(std::string_view a, std::string_view b) {
  return TextSearch::equivalent(a, b);
}

std::string SearchTerm::textKey(std::string_view text) {
  // Text without a canonical form is its own key, byte for byte.
  return TextSearch::canonical(text).value_or(std::string(text));
}

bool SearchTerm::isBlank(std::string_view text) {
  return trimmedText(text).empty();
}

std::string SearchTerm::trimmedText(std::string_view text) {
  auto isSpaceOrBreak = [](char32_t scalar) {
    return u_isUWhiteSpace(static_cast<UChar32>(scalar)) != 0;
  };
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::optional<Utf8::Step> step = Utf8::next(text, begin);
    if (!step || !isSpaceOrBreak(step->scalar)) {
      break;
    }
    begin += step->length;
  }
  // The end of the last scalar that is not a space.
  std::size_t end = begin;
  // Runs forward because scalars are decoded from their first byte. For "a b " the end moves to 1,
  // then 3, and the last space leaves it there; for all white space it stays at begin and the
  // result is empty.
  for (std::size_t at = begin; at < text.size();) {
    std::optional<Utf8::Step> step = Utf8::next(text, at);
    // A byte that does not decode counts as one non-space, so the scan moves on and the byte is
    // kept.
    std::size_t length = step ? step->length : 1;
    if (!step || !isSpaceOrBreak(step->scalar)) {
      end = at + length;
    }
    at += length;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace velkano
