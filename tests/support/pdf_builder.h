#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/external_tools.h"

namespace velkano::testing {

// Builds small PDF files from object text, with a correct cross-reference table.
//
//   PdfBuilder b;
//   int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
//   int content = b.addStream("", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET");
//   int page = b.reserve();
//   int pages = b.add("<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 >>");
//   b.set(page, "<< /Type /Page /Parent " + PdfBuilder::ref(pages) + " ... >>");
//   int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>");
//   std::string pdf = b.build(catalog);
class PdfBuilder {
 public:
  // "N 0 R"
  static std::string ref(int objectNumber);

  // Allocates an object number to be filled later with set() or setStream().
  int reserve();
  // Adds an object from its text (without "obj"/"endobj").
  int add(std::string body);
  void set(int number, std::string body);
  // Adds a stream; `dictEntries` are extra dictionary entries ("/Subtype /Form ..."),
  // /Length is added.
  int addStream(std::string_view dictEntries, std::string_view data);
  void setStream(int number, std::string_view dictEntries, std::string_view data);

  // The whole file. `trailerExtra` is added to the trailer dictionary (e.g. "/Info 5 0 R").
  std::string build(int root, std::string_view trailerExtra = "") const;

 private:
  std::vector<std::string> objects_;  // index = number - 1
};

// One page of a simple document.
struct SimplePage {
  std::string content;  // content stream text
  // Resources dictionary text; "" = a /Font dictionary with /F1 (Helvetica, WinAnsi).
  std::string resources;
  std::string mediaBox = "[0 0 612 792]";
  std::string extra;  // further page dictionary entries
};

// A document of the given pages.
std::string simpleDocument(const std::vector<SimplePage>& pages);
// The same built into `b`, which may already hold objects the pages or the catalog refer to;
// `catalogExtra` and `trailerExtra` are added to the catalog and trailer dictionaries.
std::string buildSimpleDocument(PdfBuilder& b,
                                const std::vector<SimplePage>& pages,
                                std::string_view catalogExtra = "",
                                std::string_view trailerExtra = "");
// A one-page document showing each line with Helvetica 12 at y = 700, 680, ...
std::string textDocument(const std::vector<std::string>& lines);

// Makes the cross-reference table unreachable (startxref past the end) so a reader must
// reconstruct it.
std::string damageXref(std::string pdf);

// A temporary folder removed with everything inside when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to <dir>/<name> and answers the path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velkano::testing
