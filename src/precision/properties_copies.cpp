/*
 * Adds copies of marked-content property dictionaries without their text entries, then removes
 * originals that are no longer selected. forResources binds one resources dictionary into a
 * callback; each call runs copy, which edits /Properties and records the new name and the
 * original's key. pruneOriginals works from that record and has to run after the streams hold the
 * new names, because an original that a stream still names counts as selected and stays.
 */
#include "precision/properties_copies.h"

#include <algorithm>

#include "pdf/pdf_token.h"
#include "platform/number_text.h"
#include "precision/precision_redactor.h"

namespace velkano {

namespace {

bool isTextKey(std::string_view key) {
  return key.size() > 1 && std::find(std::begin(ContentEditor::textPropertyKeys),
                                     std::end(ContentEditor::textPropertyKeys),
                                     key.substr(1)) != std::end(ContentEditor::textPropertyKeys);
}

// A bound on the names tried for one copy; a dictionary with this many taken is not sane.
constexpr int maxNameTries = 10000;

}  // namespace

// The callback holds a pointer to this object, so it must not outlive it.
ContentEditor::PropertiesCopy PropertiesCopies::forResources(OptHandle resources) {
  return [this, resources](std::string_view name) { return copy(resources, name); };
}

std::optional<std::string> PropertiesCopies::copy(OptHandle resources,
                                                  std::string_view writtenName) {
  if (!resources || !document_.isDictionary(*resources)) {
    return std::nullopt;
  }
  const ObjectID resourcesKey = document_.objectID(*resources);
  // Keyed by the spelling in the stream: "A" and "#41" each get a copy of their own, although both
  // name /A.
  const auto made = copies_.find({resourcesKey, std::string(writtenName)});
  if (made != copies_.end()) {
    return made->second;
  }
  OptHandle properties = document_.get(*resources, "/Properties");
  const std::string key = "/" + PDFToken::decodeNameEscapes(writtenName);
  const OptHandle original = properties && document_.isDictionary(*properties)
                                 ? document_.get(*properties, key)
                                 : std::nullopt;
  if (!original || !document_.isDictionary(*original)) {
    return std::nullopt;
  }
  const std::vector<std::string> keys = document_.keys(*original);
  // Decided before the document is touched: with no text entry to drop, the caller gets no name
  // and /Properties stays as it is.
  if (std::none_of(keys.begin(), keys.end(), isTextKey)) {
    return std::nullopt;
  }
  if (document_.objectID(*properties).isIndirect()) {
    // Other resources may name this /Properties dictionary: these resources get their own,
    // so that neither the copy nor the removal of an original reaches them.
    const ObjectHandle own = document_.newDictionary();
    for (const std::string& entry : document_.keys(*properties)) {
      if (const OptHandle value = document_.get(*properties, entry)) {
        document_.setKey(own, entry, *value);
      }
    }
    document_.setKey(*resources, "/Properties", own);
    properties = document_.get(*resources, "/Properties");
    if (!properties) {
      return std::nullopt;
    }
  }
  std::optional<std::string> name;
  // For MC0 this tries MC0_1, then MC0_2 and so on. The suffix goes on the written form, which
  // keeps its escapes, while the test uses the decoded form that the dictionary holds.
  for (int n = 1; n <= maxNameTries && !name; ++n) {
    const std::string candidate = std::string(writtenName) + "_" + NumberText::integer(n);
    if (!document_.hasKey(*properties, "/" + PDFToken::decodeNameEscapes(candidate))) {
      name = candidate;
    }
  }
  if (!name) {
    return std::nullopt;
  }
  const ObjectHandle textless = document_.newDictionary();
  for (const std::string& entry : keys) {
    if (isTextKey(entry)) {
      continue;
    }
    if (const OptHandle value = document_.get(*original, entry)) {
      document_.setKey(textless, entry, *value);
    }
  }
  document_.setKey(*properties, "/" + PDFToken::decodeNameEscapes(*name), textless);
  copies_.emplace(std::make_pair(resourcesKey, std::string(writtenName)), *name);
  // Decoded and with "/", the form in which pruneUnselected compares its candidates with the
  // dictionary's keys.
  originals_[resourcesKey].insert(key);
  return name;
}

void PropertiesCopies::pruneOriginals(OptHandle resources,
                                      const std::vector<ObjectHandle>& streams) {
  if (!resources) {
    return;
  }
  const auto found = originals_.find(document_.objectID(*resources));
  if (found == originals_.end()) {
    return;
  }
  // The recorded keys limit the removal: an entry that was never copied stays even when no stream
  // selects it.
  PrecisionRedactor::pruneUnselected(document_, *resources, PrecisionRedactor::Category::properties,
                                     streams, &found->second);
}

}  // namespace velkano
