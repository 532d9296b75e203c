#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velkano {

// User-perceived characters (ICU extended grapheme clusters) of UTF-8 text: a letter with
// combining marks, a flag or an emoji sequence is one character. Ill-formed bytes count as
// one character each (ICU reads them as U+FFFD).
struct GraphemeClusters {
  static std::size_t count(std::string_view utf8);

  struct Prefix {
    std::string text;        // the first clusters, as UTF-8
    bool shortened = false;  // the text had more clusters than asked for
  };
  // The first `limit` clusters of the text; the whole text, unshortened, when it has no more.
  static Prefix first(std::string_view utf8, std::size_t limit);
};

}  // namespace velkano
