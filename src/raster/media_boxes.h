#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/geometry.h"

namespace velkano {

class QPDFDocument;

// The media boxes of one file's pages as qpdf reads them (inherited, US Letter when there is
// none); absent when the file cannot be opened or has no such page. Inside a run's read scope
// the file's document is the one the run's other reads share.
class MediaBoxes {
 public:
  explicit MediaBoxes(const std::filesystem::path& file);

  bool opened() const { return document_ != nullptr; }
  std::optional<Rect> of(std::int64_t pageIndex) const;

 private:
  std::shared_ptr<const QPDFDocument> document_;
};

}  // namespace velkano
