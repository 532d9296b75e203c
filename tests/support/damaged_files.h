#pragma once

// Damaged and unusual files made from a real producer's file (tests/fixtures/producers): the
// file as qpdf writes it in QDF form (every stream decompressed, no object streams, one
// object after another), edited object by object as text, and written back with a fresh
// cross-reference table, so that every reader finds each object where the table says and
// sees exactly the fault the edit put in.

#include <filesystem>
#include <string>
#include <string_view>

namespace velkano::testing {

// tests/fixtures/producers/<name>.
std::filesystem::path producerFixture(std::string_view name);

class QdfFile {
 public:
  // `qpdf --qdf --object-streams=disable` of `pdf`; not valid() when qpdf fails.
  static QdfFile of(const std::filesystem::path& pdf);
  bool valid() const { return !text_.empty(); }

  // The number of the first object whose text holds `text`; 0 when none does.
  int objectHolding(std::string_view text) const;
  // The object that the key of object `number` refers to ("/ToUnicode 19 0 R" gives 19);
  // 0 when the key holds no reference.
  int reference(int number, std::string_view key) const;

  // The data of stream object `number` ("" for no such stream).
  std::string streamData(int number) const;
  // Replaces it (its /Length object is set to the new length); `dictionaryEntries` are
  // added to the stream's dictionary as written ("/Filter /FlateDecode").
  void setStreamData(int number, std::string_view data, std::string_view dictionaryEntries = "");
  // Writes `value` in place of what the key of object `number` holds (up to the end of its
  // line, as QDF writes one entry a line); false when the key is not there.
  bool replaceValue(int number, std::string_view key, std::string_view value);
  // Replaces the first `from` inside object `number` with `to`; false when it is not there.
  bool replaceInObject(int number, std::string_view from, std::string_view to);

  // The file with a cross-reference table of where every object now stands.
  std::string bytes() const;

 private:
  // [begin, end) of object `number` from its "N 0 obj" to the end of its "endobj".
  bool bounds(int number, std::size_t& begin, std::size_t& end) const;
  std::string text_;
};

// The edits the reader and export tests make, each on a copy of a producer's file.
namespace damage {
// Adds a bfrange section mapping every two-byte code from `<0000>` on to "A" and onwards,
// before (`beforeEntries`) or after the map's first bfchar section, or inside its first
// bfrange section (`insideRanges`, as that section's last entry) in the ToUnicode map of the
// first font that has one. Empty when the file has no such map or section.
std::string overlappingRange(const std::filesystem::path& producer, std::string_view where);
// Cuts the first font's ToUnicode map after its first `lines` lines, as a stream the writer
// stopped writing.
std::string truncatedToUnicode(const std::filesystem::path& producer, int lines);
// Compresses the first font's ToUnicode map and keeps only the first `share` of the
// compressed bytes (the stream's /Length matching what is left).
std::string cutCompressedToUnicode(const std::filesystem::path& producer, double share);
// Sets the first font's /FirstChar to `value` (as written, so "-1" or a number beyond 64
// bits).
std::string firstChar(const std::filesystem::path& producer, std::string_view value);
// Damages the first embedded font program: "zero" writes zeros over it, "half" keeps its
// first half, "scramble" replaces every byte by another.
std::string fontProgram(const std::filesystem::path& producer, std::string_view how);
// Adds an entry to the first page's dictionary ("/Deep [[[...]]]" nested `depth` levels).
std::string nestedPageEntry(const std::filesystem::path& producer, int depth);
// Adds "/Big <a number beyond 64 bits>" to the first page's dictionary.
std::string oversizedPageNumber(const std::filesystem::path& producer);
// Writes a /Length beyond 64 bits into the first page's first content stream.
std::string oversizedContentLength(const std::filesystem::path& producer);
}  // namespace damage

}  // namespace velkano::testing
