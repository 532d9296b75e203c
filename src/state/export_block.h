#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/uuid.h"

namespace velkano {

// Why a pixel check blocked an export. `other` carries the check's own reason text; the
// named causes carry none. Equality only.
class ExportBlockCause {
 public:
  enum class Kind {
    other,
    textLayerMisaligned,
    userRegionTooSmall,
    appliedAreaTooSmall,
    rasterNotReached,
    pageRenderFailed,
    geometryUnusable,
  };

  // A named cause; Kind::other gives an `other` with an empty text.
  explicit ExportBlockCause(Kind kind) : kind_(kind) {}
  static ExportBlockCause other(std::string text);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  // The fragment the blocked-run status sentences put after the page number.
  std::string reasonText() const;

  friend bool operator==(const ExportBlockCause&, const ExportBlockCause&) = default;

 private:
  Kind kind_;
  std::string text_;
};

// One failed pixel check of a blocked export. Boxes are x, y, width, height in PDF points.
struct ExportBlockItem {
  UUID id;
  std::int64_t page = 0;  // 0-based
  std::string detail;     // the check's reason code, e.g. "ink_remains"
  ExportBlockCause cause{ExportBlockCause::Kind::other};
  std::string path;  // e.g. "text_layer+pixel"
  double inkFraction = 0;
  double changedFraction = 0;
  std::optional<Rect> candidate;
  std::optional<Rect> hitBox;
  std::optional<Rect> appliedBox;
  std::string boxSource = "text_layer";  // or "user_region"

  friend bool operator==(const ExportBlockItem&, const ExportBlockItem&) = default;
};

// A blocked export or preview: one item per failed check, in the record's order.
struct ExportBlock {
  UUID id;
  std::vector<ExportBlockItem> items;

  friend bool operator==(const ExportBlock&, const ExportBlock&) = default;
};

}  // namespace velkano
