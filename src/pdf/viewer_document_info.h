#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velkano {

// What a PDF viewer sees when it opens a file: whether it needs a password, how many pages it
// shows, whether the file is encrypted and whether it lets the user copy text. Read through
// PDFium (under the process-wide PDFium lock); the one place later code asks "what would a
// viewer see".
struct ViewerDocumentInfo {
  bool isLocked = false;       // a user password is needed to open the file
  std::int64_t pageCount = 0;  // 0 when locked: the viewer cannot count the pages then
  bool isEncrypted = false;    // true when locked
  bool allowsCopying = false;  // permission bit 5 (0x10); false when locked

  friend bool operator==(const ViewerDocumentInfo&, const ViewerDocumentInfo&) = default;

  // Absent when the viewer cannot open the file at all (unreadable, damaged beyond its own
  // repair, or the PDFium library is unavailable). A locked file opens as locked.
  static std::optional<ViewerDocumentInfo> open(const std::filesystem::path& file);
};

}  // namespace velkano
