/*
 * Assembles PDF files as strings and handles the files and folders tests put them in. PdfBuilder
 * keeps object bodies in a vector, and an object's number is its index plus one; callers add or
 * reserve objects in any order, and build then lays out the bodies, the cross-reference table and
 * the trailer. The document helpers stack on this: textDocument makes a content stream for
 * simpleDocument, which hands a fresh builder to buildSimpleDocument.
 */
#include "support/pdf_builder.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace velkano::testing {

std::string PdfBuilder::ref(int objectNumber) {
  return std::to_string(objectNumber) + " 0 R";
}

int PdfBuilder::reserve() {
  // "null" is a valid object, so a number that is reserved and not yet set still leaves a
  // well-formed file.
  objects_.emplace_back("null");
  return static_cast<int>(objects_.size());
}

int PdfBuilder::add(std::string body) {
  objects_.push_back(std::move(body));
  return static_cast<int>(objects_.size());
}

void PdfBuilder::set(int number, std::string body) {
  // at() throws for a number that was not handed out; 0 wraps to a huge index and throws too.
  objects_.at(static_cast<size_t>(number - 1)) = std::move(body);
}

int PdfBuilder::addStream(std::string_view dictEntries, std::string_view data) {
  int n = reserve();
  setStream(n, dictEntries, data);
  return n;
}

// The data is written as given, so a filter named in `dictEntries` must already have been applied
// to it. /Length leaves out the line break before endstream.
void PdfBuilder::setStream(int number, std::string_view dictEntries, std::string_view data) {
  std::string body = "<< " + std::string(dictEntries) + " /Length " + std::to_string(data.size()) +
                     " >>\nstream\n" + std::string(data) + "\nendstream";
  set(number, std::move(body));
}

std::string PdfBuilder::build(int root, std::string_view trailerExtra) const {
  // The second line is a comment whose bytes above 127 mark the file as binary for tools that
  // would otherwise treat it as text.
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects_.size(); ++i) {
    // The offset is taken before the object is appended. The header is 9 + 6 bytes long, so object
    // 1 starts at 15.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  // The table starts with entry 0, the head of the free list, so it has one entry more than there
  // are objects.
  out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    std::array<char, 32> line{};
    // A cross-reference entry must be exactly 20 bytes, as readers seek by entry number; the space
    // before the line feed makes up the count. Offset 15 becomes 0000000015.
    std::snprintf(line.data(), line.size(), "%010zu 00000 n \n", off);
    out += line.data();
  }
  out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " + ref(root) + " " +
         std::string(trailerExtra) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// The builder may already hold objects, such as images or fonts, which the pages then refer to by
// number in their resources or extra entries.
std::string buildSimpleDocument(PdfBuilder& b,
                                const std::vector<SimplePage>& pages,
                                std::string_view catalogExtra,
                                std::string_view trailerExtra) {
  int font =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  int pagesObj = b.reserve();
  std::string kids;
  for (const SimplePage& p : pages) {
    int content = b.addStream("", p.content);
    std::string resources =
        p.resources.empty() ? "<< /Font << /F1 " + PdfBuilder::ref(font) + " >> >>" : p.resources;
    int page = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pagesObj) + " /MediaBox " +
                     p.mediaBox + " /Resources " + resources + " /Contents " +
                     PdfBuilder::ref(content) + " " + p.extra + " >>");
    kids += PdfBuilder::ref(page) + " ";
  }
  b.set(pagesObj,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pagesObj) + " " +
                      std::string(catalogExtra) + " >>");
  return b.build(catalog, trailerExtra);
}

std::string simpleDocument(const std::vector<SimplePage>& pages) {
  PdfBuilder b;
  return buildSimpleDocument(b, pages);
}

// Lines are placed in PDF strings as they are, so the caller must escape parentheses and
// backslashes.
std::string textDocument(const std::vector<std::string>& lines) {
  std::string content = "BT /F1 12 Tf 72 700 Td 14 TL\n";
  for (const std::string& line : lines) {
    content += "(" + line + ") Tj T*\n";
  }
  content += "ET";
  return simpleDocument({SimplePage{content}});
}

std::string damageXref(std::string pdf) {
  // The last startxref is the one readers follow, hence the search from the end. Only the tail of
  // the file changes, so the object offsets in the table stay true.
  size_t start = pdf.rfind("startxref\n");
  if (start == std::string::npos) {
    throw std::runtime_error("no startxref");
  }
  start += std::string("startxref\n").size();
  size_t end = pdf.find('\n', start);
  // Point the reader past the end of the file: the table must be rebuilt from the objects.
  pdf.replace(start, end - start, std::to_string(pdf.size() * 2));
  return pdf;
}

TempDir::TempDir() {
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              ("velkano-test-" + std::to_string(rd()) + std::to_string(rd()));
    // create_directory returns false when the folder exists, and the loop then tries another name;
    // the folder is thus new and removing it later takes no one else's files.
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code ignores a failed removal, as an exception must not leave a
  // destructor.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view bytes) const {
  std::filesystem::path p = path_ / name;
  writeFile(p, bytes);
  return p;
}

// A file that cannot be opened gives an empty string and no exception, unlike writeFile.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // This catches a failed open as well, since a stream that did not open stays in its failed
  // state.
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace velkano::testing
