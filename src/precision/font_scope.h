#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "pdf/font_decoder.h"
#include "pdf/qpdf_document.h"

namespace velkano {

// The fonts of one /Resources dictionary, resolved by Tf name to decoders cached by the
// font object's identity, and each name's answer kept for the next Tf that gives it. Lives
// for one stream or one page walk, while the fonts of its resources stay as they are; the
// caches only grow.
class FontScope {
 public:
  // Decoders of indirect font objects shared by the scopes of one pass, so that each font
  // is read once however many streams use it. Only for a pass that changes no font (nor
  // anything a font refers to) while the map is in use. Direct font dictionaries, which have
  // no identity beyond one lookup, stay in the scope's own cache.
  using SharedDecoders =
      std::unordered_map<ObjectID, std::shared_ptr<const FontDecoder>, ObjectIDHash>;

  // `reading`: how the decoders read a ToUnicode map that is at fault (FontDecoder); the
  // shared decoders must all have been made with the same reading.
  FontScope(const QPDFDocument& document,
            OptHandle resources,
            SharedDecoders* shared = nullptr,
            ToUnicodeReading reading = ToUnicodeReading::standard)
      : document_(document), resources_(resources), shared_(shared), reading_(reading) {}

  // `name` is the Tf operand's text without "/" ("#xx" escapes as written). Answers the
  // decoder of that /Font entry, or null.
  std::shared_ptr<const FontDecoder> decoder(std::string_view name);

  const QPDFDocument& document() const { return document_; }
  OptHandle resources() const { return resources_; }
  ToUnicodeReading reading() const { return reading_; }
  SharedDecoders* shared() const { return shared_; }

 private:
  const QPDFDocument& document_;
  OptHandle resources_;
  SharedDecoders* shared_;
  ToUnicodeReading reading_;
  std::shared_ptr<const FontDecoder> lookUp(std::string_view name);

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };

  std::unordered_map<ObjectID, std::shared_ptr<const FontDecoder>, ObjectIDHash> cache_;
  // The answer to each name asked for, null ones too.
  std::unordered_map<std::string, std::shared_ptr<const FontDecoder>, NameHash, std::equal_to<>>
      byName_;
};

}  // namespace velkano
