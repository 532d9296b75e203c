// The sfnt (OpenType / TrueType) file writer shared by both subsetters.
#include <algorithm>
#include <bit>
#include <limits>

#include "precision/cff_subsetter.h"
#include "precision/sfnt_bytes.h"

namespace velkano {

namespace {

// The sum over the finished file comes out as this value, because writeSFNT() stores the
// difference between it and the sum taken while the field was zero.
constexpr std::uint32_t kChecksumMagic = 0xB1B0AFBAu;
constexpr std::size_t kCheckSumAdjustment = 8;

// Rounds up to a multiple of four: 5 gives 8, while 0 and 8 stay as they are.
std::size_t padded(std::size_t length) {
  return (length + 3) & ~static_cast<std::size_t>(3);
}

}  // namespace

// Adds the table up as big-endian 32-bit words, wrapping modulo 2^32. Bytes past the end count as
// zero, so a table sums the same with or without its padding: 01 02 03 04 05 gives 0x01020304 +
// 0x05000000 = 0x06020304.
std::uint32_t CFFSubsetter::tableChecksum(std::string_view table) {
  std::uint32_t sum = 0;
  for (std::size_t pos = 0; pos < table.size(); pos += 4) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t at = pos + i;
      const std::uint32_t byte = at < table.size() ? static_cast<unsigned char>(table[at]) : 0;
      word = (word << 8) | byte;
    }
    sum += word;
  }
  return sum;
}

std::optional<Bytes> CFFSubsetter::writeSFNT(std::uint32_t version, std::vector<Table> tables) {
  if (tables.empty() || tables.size() > 0xFFFF) {
    return std::nullopt;
  }
  for (auto& [tag, bytes] : tables) {
    if (tag.size() > 4) {
      return std::nullopt;
    }
    // Directory records have a fixed size of 16 bytes, so a shorter tag is filled with spaces to
    // four.
    tag.resize(4, ' ');
  }
  std::stable_sort(tables.begin(), tables.end(),
                   [](const Table& a, const Table& b) { return a.first < b.first; });
  const auto head =
      std::find_if(tables.begin(), tables.end(), [](const Table& t) { return t.first == "head"; });
  if (head == tables.end() || head->second.size() < kCheckSumAdjustment + 4) {
    return std::nullopt;
  }
  // The field has to be zero before head's own checksum and the file's sum are taken, since both
  // cover it.
  SfntBytes::setU32(head->second, kCheckSumAdjustment, 0);

  const std::size_t numTables = tables.size();
  std::size_t total = 12 + 16 * numTables;
  for (const auto& table : tables) {
    total += padded(table.second.size());
  }
  if (total > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  // For 10 tables bit_width is 4, so the exponent is 3, searchRange is 128 and the last header
  // field is 160 - 128 = 32.
  const auto exponent = static_cast<std::uint32_t>(std::bit_width(numTables) - 1);
  const std::uint32_t searchRange = 16u << exponent;

  Bytes out;
  out.reserve(total);
  SfntBytes::putU32(out, version);
  SfntBytes::putU16(out, static_cast<std::uint32_t>(numTables));
  SfntBytes::putU16(out, searchRange);
  SfntBytes::putU16(out, exponent);
  SfntBytes::putU16(out, static_cast<std::uint32_t>(16 * numTables) - searchRange);
  std::size_t offset = 12 + 16 * numTables;
  std::size_t headOffset = 0;
  for (const auto& [tag, bytes] : tables) {
    out.append(tag);
    SfntBytes::putU32(out, tableChecksum(bytes));
    SfntBytes::putU32(out, static_cast<std::uint32_t>(offset));
    SfntBytes::putU32(out, static_cast<std::uint32_t>(bytes.size()));
    // Table offsets start at 28 or more, so zero can stand for "not seen yet". With two head
    // tables the first is chosen, the one that was zeroed above.
    if (tag == "head" && headOffset == 0) {
      headOffset = offset;
    }
    offset += padded(bytes.size());
  }
  for (const auto& table : tables) {
    out.append(table.second);
    out.append(padded(table.second.size()) - table.second.size(), '\0');
  }
  SfntBytes::setU32(out, headOffset + kCheckSumAdjustment, kChecksumMagic - tableChecksum(out));
  return out;
}

}  // namespace velkano
