#include "analysis/file_bytes.h"

#include <algorithm>
#include <fstream>

namespace velkano {

namespace {

constexpr std::size_t kPieceSize = 1 << 20;

// The search state of one needle across pieces, in absolute file offsets.
struct NeedleState {
  std::string_view needle;
  std::uint64_t searchFrom = 0;  // the first start not yet examined
  std::uint64_t count = 0;
};

// Searches `window` (which begins at file offset `windowStart`) for every start position at
// or after the needle's searchFrom; a match may end inside the window only.
void searchWindow(std::string_view window, std::uint64_t windowStart, NeedleState& s) {
  const std::size_t n = s.needle.size();
  if (n == 0 || window.size() < n) {
    return;
  }
  std::uint64_t from = std::max(s.searchFrom, windowStart) - windowStart;
  std::size_t at = window.find(s.needle, static_cast<std::size_t>(from));
  while (at != std::string_view::npos) {
    ++s.count;
    s.searchFrom = windowStart + at + n;
    at = window.find(s.needle, at + n);
  }
  // Every start up to window end - n has now been examined.
  s.searchFrom = std::max<std::uint64_t>(s.searchFrom, windowStart + window.size() - n + 1);
}

}  // namespace

std::optional<FileBytes::Scan> FileBytes::scan(const std::filesystem::path& path,
                                               const std::vector<std::string_view>& needles) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::size_t carry = 0;
  for (std::string_view needle : needles) {
    carry = std::max(carry, needle.empty() ? 0 : needle.size() - 1);
  }
  std::vector<NeedleState> states;
  for (std::string_view needle : needles) {
    states.push_back(NeedleState{needle});
  }
  std::string window;
  std::uint64_t windowStart = 0;
  std::uint64_t total = 0;
  std::string piece(kPieceSize, '\0');
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) {
      break;
    }
    total += got;
    window.append(piece, 0, got);
    for (NeedleState& s : states) {
      searchWindow(window, windowStart, s);
    }
    std::size_t keep = std::min(carry, window.size());
    windowStart += window.size() - keep;
    window.erase(0, window.size() - keep);
  }
  if (in.bad()) {
    return std::nullopt;
  }
  Scan result;
  result.size = total;
  for (const NeedleState& s : states) {
    result.counts.push_back(s.count);
  }
  return result;
}

}  // namespace velkano
