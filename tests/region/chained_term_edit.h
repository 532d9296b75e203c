#pragma once

#include <string>
#include <vector>

#include "precision/content_editor.h"
#include "precision/font_scope.h"

namespace velkano::testing {

// The terms applied one ContentEditor walk at a time, each on the previous term's
// re-serialized output (the way the combined pass worked before it edited all terms in one
// walk). `data` is replaced only when some term matched; answers whether one did.
bool chainedTermEdit(Bytes& data,
                     const std::vector<std::string>& terms,
                     FontScope& fonts,
                     ContentEditor::FontSet& matchedFonts);

}  // namespace velkano::testing
