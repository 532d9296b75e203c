/*
 * Builds PDF files for the analysis tests and runs the qpdf tool on them. A document is first
 * assembled through PdfBuilder, and its finished bytes can then be extended with further
 * revisions, each linked to the one before.
 */
#include "analysis/analysis_fixtures.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace velkano::testing {

std::string buildDocument(PdfBuilder& b,
                          const std::vector<PageSpec>& pages,
                          std::string_view catalogExtra,
                          std::string_view trailerExtra) {
  std::vector<SimplePage> simple;
  simple.reserve(pages.size());
  for (const PageSpec& p : pages) {
    // The order differs from PageSpec's, where `extra` comes second.
    simple.push_back(SimplePage{p.content, p.resources, p.mediaBox, p.extra});
  }
  return buildSimpleDocument(b, simple, catalogExtra, trailerExtra);
}

std::string appendRevision(const std::string& pdf,
                           const std::vector<std::pair<int, std::string>>& objects,
                           int size,
                           int root,
                           std::string_view trailerExtra) {
  // The last startxref belongs to the newest revision, so repeated calls form a chain.
  std::size_t at = pdf.rfind("startxref");
  if (at == std::string::npos) {
    throw std::runtime_error("no startxref");
  }
  // Skips the 9 characters of "startxref"; strtol passes over the line end before the number.
  long previous = std::strtol(pdf.c_str() + at + 9, nullptr, 10);
  std::string out = pdf;
  std::vector<std::size_t> offsets;
  for (const auto& [number, body] : objects) {
    offsets.push_back(out.size());
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  std::size_t xref = out.size();
  // Each entry must be exactly 20 bytes, hence the space before the line end.
  out += "xref\n0 1\n0000000000 65535 f \n";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    std::array<char, 32> line{};
    std::snprintf(line.data(), line.size(), "%010zu 00000 n \n", offsets[i]);
    // Every object gets its own subsection, such as "7 1", so the numbers need not be consecutive.
    out += std::to_string(objects[i].first) + " 1\n" + line.data();
  }
  out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + PdfBuilder::ref(root) +
         " /Prev " + std::to_string(previous) + " " + std::string(trailerExtra) +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

namespace {
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    // A quote inside closes the string, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return q + "'";
}
}  // namespace

bool haveQpdfTool() {
  return std::system("qpdf --version >/dev/null 2>&1") == 0;
}

bool runQpdf(const std::vector<std::string>& args,
             const std::filesystem::path& in,
             const std::filesystem::path& out) {
  std::string command = "qpdf";
  for (const std::string& a : args) {
    command += " " + quoted(a);
  }
  command += " " + quoted(in.string()) + " " + quoted(out.string()) + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  // Covers a shell that could not be started and one ended by a signal, where no exit code exists.
  if (status == -1 || !WIFEXITED(status)) {
    return false;
  }
  int code = WEXITSTATUS(status);
  return code == 0 || code == 3;
}

}  // namespace velkano::testing
