/*
 * Turns a font name into a decoder by trying the answers kept per name, then this scope's decoders
 * per font object, then the map shared between scopes. Only when all miss is a decoder built, and
 * it is then stored for the next lookup.
 */
#include "precision/font_scope.h"

#include "pdf/pdf_token.h"

namespace velkano {

std::shared_ptr<const FontDecoder> FontScope::decoder(std::string_view name) {
  if (auto known = byName_.find(name); known != byName_.end()) {
    return known->second;
  }
  std::shared_ptr<const FontDecoder> found = lookUp(name);
  byName_.emplace(std::string(name), found);
  return found;
}

std::shared_ptr<const FontDecoder> FontScope::lookUp(std::string_view name) {
  if (!resources_) {
    return nullptr;
  }
  OptHandle fonts = document_.get(*resources_, "/Font");
  if (!fonts || !document_.isDictionary(*fonts)) {
    return nullptr;
  }
  // qpdf holds keys with their "#xx" escapes decoded.
  OptHandle font = document_.get(*fonts, "/" + PDFToken::decodeNameEscapes(name));
  if (!font) {
    return nullptr;
  }
  ObjectID id = document_.objectID(*font);
  auto cached = cache_.find(id);
  if (cached != cache_.end()) {
    return cached->second;
  }
  const bool shareable = shared_ != nullptr && id.isIndirect();
  if (shareable) {
    if (auto known = shared_->find(id); known != shared_->end()) {
      // Copied into the scope's own cache, so another name for the same font object is answered
      // without the shared map.
      cache_.emplace(id, known->second);
      return known->second;
    }
  }
  auto made = std::make_shared<const FontDecoder>(*font, document_, reading_);
  cache_.emplace(id, made);
  if (shareable) {
    shared_->emplace(id, made);
  }
  return made;
}

}  // namespace velkano
