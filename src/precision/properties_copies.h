#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/qpdf_document.h"
#include "precision/content_editor.h"

namespace velkano {

// The private copies one pass makes of marked-content properties named in /Properties, for
// the sequences that lost glyphs: each copy holds every entry of the original except its
// text (ContentEditor::textPropertyKeys) and is added beside it under a new name, so other
// sequences and pages naming the original keep it as it was. A class for the copies made so
// far: a dictionary is copied once per resources dictionary and name.
class PropertiesCopies {
 public:
  explicit PropertiesCopies(QPDFDocument& document) : document_(document) {}

  // The copy maker for the streams drawn with `resources` (see ContentEditor::editTerms).
  ContentEditor::PropertiesCopy forResources(OptHandle resources);

  // The name, as written after "/", of the copy of the /Properties entry of `resources` that
  // `writtenName` (as written, "#xx" escapes and all) names; absent when that entry is not a
  // dictionary with a text entry.
  std::optional<std::string> copy(OptHandle resources, std::string_view writtenName);

  // Removes from `resources` the originals copied here that neither `streams` (the streams
  // drawn with it) nor another page or form drawn with the same indirect resources still
  // names: left there, their text would outlast the glyphs it stood for.
  void pruneOriginals(OptHandle resources, const std::vector<ObjectHandle>& streams);

 private:
  QPDFDocument& document_;
  // Resources are told apart by object, a direct dictionary by the one handle the pass
  // hands over for it. (resources, name as written) -> the copy's name as written.
  std::map<std::pair<ObjectID, std::string>, std::string> copies_;
  // resources -> the /Properties keys of the originals copied.
  std::map<ObjectID, std::set<std::string>> originals_;
};

}  // namespace velkano
