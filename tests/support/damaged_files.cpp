/*
 * Makes damaged PDFs by treating qpdf's decompressed output as one long text: objects are found by
 * searching for their "N 0 obj" lines, edited in place and written out under a newly computed
 * cross-reference table. The damage functions share one path: load the file, find the object by
 * its number, edit it, return bytes(). Objects are passed around by number and not by offset,
 * because an edit moves everything behind it; offsets from bounds() hold only until the text
 * changes. Number 0 stands for "not found", and looking it up finds no object, so a failed search
 * passes through the later calls without an edit.
 */
#include "support/damaged_files.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>

#include "support/external_tools.h"

namespace velkano::testing {

namespace {

// The leading newline keeps object 1 from matching inside "11 0 obj".
std::string objectHeader(int number) {
  return "\n" + std::to_string(number) + " 0 obj\n";
}

bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The number written at `at` (digits only); -1 when there is none.
long long numberAt(std::string_view text, std::size_t at) {
  // Starting from -1 tells "no digits" from a written 0; the first digit turns it into 0 before
  // adding, so "19 0 R" goes -1, 1, 19.
  long long value = -1;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at) {
    value = (value < 0 ? 0 : value * 10) + (text[at] - '0');
  }
  return value;
}

std::string deflated(std::string_view data) {
  // compressBound gives the largest size the result can have; compress then writes the real size
  // back into `size`, and the string is cut to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
               reinterpret_cast<const Bytef*>(data.data()),
               static_cast<uLong>(data.size())) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

// The first font dictionary with a ToUnicode map, and the map's stream.
std::pair<int, int> toUnicodeOf(const QdfFile& file) {
  const int font = file.objectHolding("/ToUnicode ");
  return {font, font == 0 ? 0 : file.reference(font, "/ToUnicode")};
}

// The object of 1-based page `page`, which qpdf's QDF form announces with "%% Page N".
int pageObject(const std::string& text, int page) {
  // The newline in the search keeps page 1 from matching "%% Page 10".
  const std::size_t mark = text.find("%% Page " + std::to_string(page) + "\n");
  if (mark == std::string::npos) {
    return 0;
  }
  const std::size_t line = text.find("\n%% Original", mark);
  const std::size_t header = text.find(" 0 obj\n", mark);
  if (header == std::string::npos) {
    return 0;
  }
  std::size_t start = text.rfind('\n', header);
  // An "%% Original" line may stand between the page mark and the object, and the object number
  // then begins the line after it. One found behind the header belongs to a later object and is
  // ignored.
  if (line != std::string::npos && line < header) {
    start = text.find('\n', line + 1);
  }
  return static_cast<int>(numberAt(text, start + 1));
}

}  // namespace

std::filesystem::path producerFixture(std::string_view name) {
  return std::filesystem::path(VELKANO_SOURCE_DIR) / "tests" / "fixtures" / "producers" /
         std::string(name);
}

QdfFile QdfFile::of(const std::filesystem::path& pdf) {
  QdfFile file;
  file.text_ = qpdfDecompressed(pdf);
  return file;
}

// Finds the end in two steps, since stream data may itself contain "endobj": a stream that starts
// before the first "endobj" belongs to this object, and the search for the close then resumes only
// at its "endstream". `begin` and `end` are meaningful only when this returns true.
bool QdfFile::bounds(int number, std::size_t& begin, std::size_t& end) const {
  const std::size_t header = text_.find(objectHeader(number));
  if (header == std::string::npos) {
    return false;
  }
  begin = header + 1;
  const std::size_t stream = text_.find("\nstream\n", begin);
  const std::size_t plain = text_.find("\nendobj", begin);
  std::size_t from = begin;
  if (stream != std::string::npos && stream < plain) {
    const std::size_t data = text_.find("\nendstream", stream);
    from = data == std::string::npos ? stream : data;
  }
  const std::size_t close = text_.find("\nendobj", from);
  if (close == std::string::npos) {
    return false;
  }
  // 7 is the length of "\nendobj", so `end` lies just behind the word.
  end = close + 7;
  return true;
}

int QdfFile::objectHolding(std::string_view text) const {
  for (std::size_t at = text_.find(" 0 obj\n"); at != std::string::npos;
       at = text_.find(" 0 obj\n", at + 1)) {
    // The number is read from the start of the header's line; a line that doesn't start with
    // digits gives -1 and is passed over. The search for `text` covers the whole object, stream
    // data included.
    const std::size_t line = text_.rfind('\n', at);
    const long long number = numberAt(text_, line == std::string::npos ? 0 : line + 1);
    std::size_t begin = 0;
    std::size_t end = 0;
    if (number > 0 && bounds(static_cast<int>(number), begin, end) &&
        std::string_view(text_).substr(begin, end - begin).find(text) != std::string_view::npos) {
      return static_cast<int>(number);
    }
  }
  return 0;
}

int QdfFile::reference(int number, std::string_view key) const {
  std::size_t begin = 0;
  std::size_t end = 0;
  if (!bounds(number, begin, end)) {
    return 0;
  }
  for (std::size_t at = text_.find(key, begin); at != std::string::npos && at < end;
       at = text_.find(key, at + 1)) {
    std::size_t value = at + key.size();
    if (value >= text_.size() || !isSpace(text_[value])) {
      continue;  // a longer key that begins the same way
    }
    while (value < end && isSpace(text_[value])) {
      ++value;
    }
    const long long target = numberAt(text_, value);
    // Only generation 0 counts as a reference: "/Length 20 0 R" gives 20, while "/Length 45" holds
    // a plain number and the search goes on to the next occurrence of the key.
    if (target > 0 && text_.compare(text_.find_first_not_of("0123456789", value), 4, " 0 R") == 0) {
      return static_cast<int>(target);
    }
  }
  return 0;
}

std::string QdfFile::streamData(int number) const {
  std::size_t begin = 0;
  std::size_t end = 0;
  if (!bounds(number, begin, end)) {
    return {};
  }
  const std::size_t stream = text_.find("\nstream\n", begin);
  const std::size_t close = text_.find("\nendstream", stream);
  if (stream == std::string::npos || close == std::string::npos || close > end) {
    return {};
  }
  const int length = reference(number, "/Length");
  std::size_t lengthBegin = 0;
  std::size_t lengthEnd = 0;
  // The data lies between "\nstream\n" (8 characters) and the newline before "endstream". The
  // stated length can only shorten this, so a length that is too large never reads past the
  // stream.
  std::size_t size = close - (stream + 8);
  if (length > 0 && bounds(length, lengthBegin, lengthEnd)) {
    // A length object holds its number alone on the line below "N 0 obj".
    const long long stated = numberAt(text_, text_.find('\n', lengthBegin) + 1);
    if (stated >= 0) {
      size = std::min(size, static_cast<std::size_t>(stated));
    }
  }
  return text_.substr(stream + 8, size);
}

void QdfFile::setStreamData(int number, std::string_view data, std::string_view entries) {
  std::size_t begin = 0;
  std::size_t end = 0;
  if (!bounds(number, begin, end)) {
    return;
  }
  const std::size_t stream = text_.find("\nstream\n", begin);
  const std::size_t close = text_.find("\nendstream", stream);
  if (stream == std::string::npos || close == std::string::npos || close > end) {
    return;
  }
  const int length = reference(number, "/Length");
  text_.replace(stream + 8, close - (stream + 8), data);
  if (!entries.empty()) {
    // The data was replaced behind `stream`, so that offset still holds here. The last ">>" before
    // it closes the stream's dictionary, and the new entry goes in as a line of its own just ahead
    // of it.
    const std::size_t dictionaryEnd = text_.rfind(">>", stream);
    text_.insert(dictionaryEnd, "  " + std::string(entries) + "\n");
  }
  std::size_t lengthBegin = 0;
  std::size_t lengthEnd = 0;
  // The length object is located only now, because both edits above may have moved it.
  if (length > 0 && bounds(length, lengthBegin, lengthEnd)) {
    const std::size_t value = text_.find('\n', lengthBegin) + 1;
    const std::size_t valueEnd = text_.find('\n', value);
    text_.replace(value, valueEnd - value, std::to_string(data.size()));
  }
}

bool QdfFile::replaceValue(int number, std::string_view key, std::string_view value) {
  std::size_t begin = 0;
  std::size_t end = 0;
  if (!bounds(number, begin, end)) {
    return false;
  }
  for (std::size_t at = text_.find(key, begin); at != std::string::npos && at < end;
       at = text_.find(key, at + 1)) {
    const std::size_t from = at + key.size();
    // The space must follow at once, so a longer key with the same beginning is passed over. The
    // newline at the end of the line stays, which keeps the next entry on its own line.
    if (from < text_.size() && text_[from] == ' ') {
      const std::size_t lineEnd = text_.find('\n', from);
      text_.replace(from + 1, lineEnd - from - 1, value);
      return true;
    }
  }
  return false;
}

bool QdfFile::replaceInObject(int number, std::string_view from, std::string_view to) {
  std::size_t begin = 0;
  std::size_t end = 0;
  if (!bounds(number, begin, end)) {
    return false;
  }
  const std::size_t at = text_.find(from, begin);
  // The search runs on to the end of the file, so a match that ends outside this object is
  // refused.
  if (at == std::string::npos || at + from.size() > end) {
    return false;
  }
  text_.replace(at, from.size(), to);
  return true;
}

// Keeps everything before the last cross-reference table, notes where each object header now
// starts and writes table, trailer and startxref anew. Text without a table or trailer is returned
// as it is, so a failed qpdf run gives an empty string.
std::string QdfFile::bytes() const {
  const std::size_t table = text_.rfind("\nxref\n");
  const std::size_t trailer = text_.find("\ntrailer", table == std::string::npos ? 0 : table);
  if (table == std::string::npos || trailer == std::string::npos) {
    return text_;
  }
  std::string body = text_.substr(0, table + 1);
  std::map<long long, std::size_t> offsets;
  for (std::size_t at = body.find(" 0 obj\n"); at != std::string::npos;
       at = body.find(" 0 obj\n", at + 1)) {
    const std::size_t line = body.rfind('\n', at);
    const std::size_t start = line == std::string::npos ? 0 : line + 1;
    const long long number = numberAt(body, start);
    // The digits must fill the line from its start up to " 0 obj": for "12 0 obj" the start plus 2
    // is the place found. On a repeated number the first one counts, the same one that bounds()
    // finds.
    if (number > 0 && start + std::to_string(number).size() == at) {
      offsets.try_emplace(number, start);
    }
  }
  // The table also counts object 0, so its size is the highest number plus one: objects 1, 2 and 5
  // give 6, with 3 and 4 written as free entries.
  const long long size = offsets.empty() ? 1 : offsets.rbegin()->first + 1;
  std::string out = body;
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  char entry[32];
  for (long long n = 1; n < size; ++n) {
    const auto found = offsets.find(n);
    // Entries must be exactly 20 bytes long, as readers reach them by multiplying; the space
    // before the newline makes up the twentieth.
    std::snprintf(entry, sizeof entry, "%010zu 00000 %c \n",
                  found == offsets.end() ? std::size_t{0} : found->second,
                  found == offsets.end() ? 'f' : 'n');
    out += entry;
  }
  // The length takes in the newline before "startxref", so that word starts a line again.
  const std::size_t trailerEnd = text_.find("\nstartxref", trailer);
  out += text_.substr(trailer + 1, trailerEnd - trailer);
  out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

namespace damage {

std::string overlappingRange(const std::filesystem::path& producer, std::string_view where) {
  QdfFile file = QdfFile::of(producer);
  const auto [font, map] = toUnicodeOf(file);
  std::string data = file.streamData(map);
  const std::string range = "<0000> <FFFF> <0041>\n";
  if (where == "insideRanges") {
    const std::size_t end = data.find("endbfrange");
    if (end == std::string::npos) {
      return {};
    }
    // Placed right before "endbfrange", the range becomes the section's last entry.
    data.insert(end, range);
  } else {
    const std::size_t chars = data.find("beginbfchar");
    if (chars == std::string::npos) {
      return {};
    }
    // The line start is used before the section because the entry count stands ahead of
    // "beginbfchar" on the same line; behind the section, 9 is the length of "endbfchar". A
    // `where` other than the two names tested means behind.
    const std::size_t at =
        where == "beforeEntries" ? data.rfind('\n', chars) + 1 : data.find("endbfchar") + 9;
    data.insert(at, (where == "beforeEntries" ? "" : "\n") + ("1 beginbfrange\n" + range) +
                        "endbfrange" + (where == "beforeEntries" ? "\n" : ""));
  }
  file.setStreamData(map, data);
  return file.bytes();
}

std::string truncatedToUnicode(const std::filesystem::path& producer, int lines) {
  QdfFile file = QdfFile::of(producer);
  const int map = toUnicodeOf(file).second;
  const std::string data = file.streamData(map);
  std::size_t at = 0;
  // With 2 lines of "a\nb\nc" the cut moves to 1 and then 3, leaving "a\nb" without its last
  // newline. A map with fewer lines is kept whole, and 0 lines leave it empty.
  for (int line = 0; line < lines && at != std::string::npos; ++line) {
    at = data.find('\n', at + 1);
  }
  file.setStreamData(map, data.substr(0, at == std::string::npos ? data.size() : at));
  return file.bytes();
}

std::string cutCompressedToUnicode(const std::filesystem::path& producer, double share) {
  QdfFile file = QdfFile::of(producer);
  const int map = toUnicodeOf(file).second;
  const std::string packed = deflated(file.streamData(map));
  // The filter entry is needed because the decompressed file has none: without it a reader would
  // take the packed bytes for the map itself. The byte count is rounded down, so half of 301 bytes
  // is 150.
  file.setStreamData(map, packed.substr(0, static_cast<std::size_t>(packed.size() * share)),
                     "/Filter /FlateDecode");
  return file.bytes();
}

std::string firstChar(const std::filesystem::path& producer, std::string_view value) {
  QdfFile file = QdfFile::of(producer);
  const int font = file.objectHolding("/FirstChar ");
  return file.replaceValue(font, "/FirstChar", value) ? file.bytes() : std::string();
}

std::string fontProgram(const std::filesystem::path& producer, std::string_view how) {
  QdfFile file = QdfFile::of(producer);
  // "First" goes by the order of these keys, not by place in the file. The added space keeps
  // "/FontFile" from finding an object that only has "/FontFile2".
  for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"}) {
    const int descriptor = file.objectHolding(std::string(key) + " ");
    const int program = descriptor == 0 ? 0 : file.reference(descriptor, key);
    if (program == 0) {
      continue;
    }
    std::string data = file.streamData(program);
    if (how == "zero") {
      std::fill(data.begin(), data.end(), '\0');
    } else if (how == "half") {
      data.resize(data.size() / 2);
    } else {
      for (char& c : data) {
        // No byte keeps its value, as 7c + 13 and c always differ in their lowest bit, and
        // different bytes stay different: 0 becomes 13, 1 becomes 20, 255 becomes 6.
        c = static_cast<char>((static_cast<unsigned char>(c) * 7 + 13) & 0xFF);
      }
    }
    file.setStreamData(program, data);
    return file.bytes();
  }
  return {};
}

std::string nestedPageEntry(const std::filesystem::path& producer, int depth) {
  QdfFile file = QdfFile::of(producer);
  // The page marks are searched in a second qpdf run on the same file, and only the object number
  // is carried over to `file`.
  const int page = pageObject(qpdfDecompressed(producer), 1);
  const std::string nested = "  /Deep " + std::string(static_cast<std::size_t>(depth), '[') +
                             std::string(static_cast<std::size_t>(depth), ']') +
                             "\n  /Type /Page\n";
  // The type line serves as the anchor and is written back with the new entry; its newline keeps
  // it from matching "/Type /Pages".
  return file.replaceInObject(page, "  /Type /Page\n", nested) ? file.bytes() : std::string();
}

std::string oversizedPageNumber(const std::filesystem::path& producer) {
  QdfFile file = QdfFile::of(producer);
  const int page = pageObject(qpdfDecompressed(producer), 1);
  return file.replaceInObject(page, "  /Type /Page\n",
                              "  /Big 123456789012345678901234567890\n  /Type /Page\n")
             ? file.bytes()
             : std::string();
}

std::string oversizedContentLength(const std::filesystem::path& producer) {
  QdfFile file = QdfFile::of(producer);
  const int page = pageObject(qpdfDecompressed(producer), 1);
  const int contents = file.reference(page, "/Contents");
  // The reference to the length object is overwritten with a direct number, while the stream's
  // data stays whole. Contents given as an array yield no reference here, and the result is then
  // empty.
  return contents != 0 && file.replaceValue(contents, "/Length", "99999999999999999999")
             ? file.bytes()
             : std::string();
}

}  // namespace damage

}  // namespace velkano::testing
