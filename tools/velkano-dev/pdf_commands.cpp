// velkano-dev commands over the PDF core: info, text, chars, rects, geometry, sha256.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "dev_command.h"
#include "dev_text.h"
#include "pdf/file_digest.h"
#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"

namespace velkano::dev {

namespace {

// Prints what qpdf, PDFium and a plain digest report about one PDF file. Each handler checks its
// argument count first, then opens the file, writes its findings with out and returns an exit
// code; a DevCommand constant at the end ties it to its name and help text. The text, chars and
// rects handlers call pdfiumProblem before they ask PDFium for anything, so an empty answer after
// that can be reported as a load failure. No state is kept between handlers.
std::string rectText(const Rect& r) {
  return number(r.x) + " " + number(r.y) + " " + number(r.width) + " " + number(r.height);
}

// Checks that the file exists and PDFium is usable; answers an error text or "".
std::string pdfiumProblem(const std::filesystem::path& file) {
  // The error_code overload answers false instead of throwing, so a path that cannot be examined
  // gets the same message as a missing one. A directory is refused here too.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    return "no such file: " + file.string();
  }
  return PDFiumVerifier::libraryError();
}

// The queries stay inside the try along with the constructor, so a QPDFError from either becomes a
// failure message. Lines printed before such an error remain on the output.
int runInfo(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    return fail("usage: info FILE");
  }
  try {
    QPDFDocument doc(args[0]);
    out("pages: " + number(doc.pageCount()) + "\n");
    out(std::string("encrypted: ") + yesNo(doc.isEncrypted()) + "\n");
    out(std::string("extract allowed: ") + yesNo(doc.allowsExtractAll()) + "\n");
    out(std::string("repaired: ") + yesNo(doc.wasRepaired()) + "\n");
    out("warnings: " + number(static_cast<std::int64_t>(doc.warningMessages().size())) + "\n");
    for (const std::string& warning : doc.warningMessages()) {
      out("  " + warning + "\n");
    }
  } catch (const QPDFError& e) {
    return fail(e.what());
  }
  return 0;
}

int runText(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    return fail("usage: text FILE");
  }
  if (std::string problem = pdfiumProblem(args[0]); !problem.empty()) {
    return fail(problem);
  }
  std::vector<std::string> texts = PDFiumVerifier::pageTexts(args[0]);
  if (texts.empty()) {
    return fail("PDFium could not load " + args[0]);
  }
  // Pages are numbered from 0 in the headings, so a number seen here can be passed as PAGE to
  // chars or rects.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out("--- page " + number(static_cast<std::int64_t>(i)) + " ---\n" + texts[i] + "\n");
  }
  return 0;
}

int runChars(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    return fail("usage: chars FILE PAGE");
  }
  std::optional<std::int64_t> page = parseIndex(args[1]);
  if (!page) {
    return fail("PAGE must be a 0-based page index: " + args[1]);
  }
  if (std::string problem = pdfiumProblem(args[0]); !problem.empty()) {
    return fail(problem);
  }
  std::vector<std::vector<PDFCharBox>> pages = PDFiumVerifier::charBoxes(args[0]);
  if (pages.empty()) {
    return fail("PDFium could not load " + args[0]);
  }
  // Valid indexes end one below the count: with 3 pages, 2 is accepted and 3 is refused. The
  // lookup below relies on this test.
  if (*page >= static_cast<std::int64_t>(pages.size())) {
    return fail("page " + args[1] + " is out of range (" +
                number(static_cast<std::int64_t>(pages.size())) + " pages)");
  }
  out("# text\tx y width height\tbaseline\tfont size\tink corners x0 y0 x1 y1 x2 y2 x3 y3\n");
  for (const PDFCharBox& c : pages[static_cast<std::size_t>(*page)]) {
    // Collects the corners as one space-separated column; the separator is left out before the
    // first corner so that the column does not start with a space.
    std::string ink;
    for (const Point& corner : c.inkQuad().p) {
      ink += (ink.empty() ? "" : " ") + number(corner.x) + " " + number(corner.y);
    }
    out(c.text + "\t" + rectText(c.box) + "\t" + number(c.baselineY) + "\t" + number(c.fontSize) +
        "\t" + ink + "\n");
  }
  return 0;
}

int runRects(const std::vector<std::string>& args) {
  if (args.size() < 3) {
    return fail("usage: rects FILE PAGE TERM...");
  }
  std::optional<std::int64_t> page = parseIndex(args[1]);
  if (!page) {
    return fail("PAGE must be a 0-based page index: " + args[1]);
  }
  if (std::string problem = pdfiumProblem(args[0]); !problem.empty()) {
    return fail(problem);
  }
  // The count is fetched first so that a load failure and a bad page get their own messages; a
  // term that simply has no hits prints nothing and still ends with 0.
  std::int64_t pages = PDFiumVerifier::pageCount(args[0]);
  if (pages == 0) {
    return fail("PDFium could not load " + args[0]);
  }
  if (*page >= pages) {
    return fail("page " + args[1] + " is out of range (" + number(pages) + " pages)");
  }
  // Everything from the third argument on is a term of its own, so a phrase with spaces has to
  // arrive as one quoted argument.
  std::vector<std::string> terms(args.begin() + 2, args.end());
  for (const Rect& r : PDFiumVerifier::termRects(args[0], *page, terms)) {
    out(rectText(r) + "\n");
  }
  return 0;
}

int runGeometry(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    return fail("usage: geometry FILE");
  }
  try {
    // Opened just for the exception it may raise: a file qpdf rejects ends with its message here,
    // before the geometries are requested outside the try.
    QPDFDocument check(args[0]);
  } catch (const QPDFError& e) {
    return fail(e.what());
  }
  nlohmann::json json = PDFiumVerifier::pageGeometries(args[0]);
  out(json.dump(2) + "\n");
  return 0;
}

int runSha256(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    return fail("usage: sha256 FILE");
  }
  std::optional<std::string> digest = FileDigest::sha256Hex(args[0]);
  if (!digest) {
    return fail("cannot read " + args[0]);
  }
  // Digest, two spaces, then the path as given is the line layout of the sha256sum tool, so its
  // check mode can read this output.
  out(*digest + "  " + args[0] + "\n");
  return 0;
}

const DevCommand info{"info", "FILE",
                      "page count, encrypted, extract allowed, repaired, warnings (qpdf)", runInfo};
const DevCommand text{"text", "FILE", "the text of every page (PDFium)", runText};
const DevCommand chars{"chars", "FILE PAGE", "character boxes of one 0-based page (PDFium)",
                       runChars};
const DevCommand rects{"rects", "FILE PAGE TERM...",
                       "rectangles of the terms on one 0-based page (PDFium)", runRects};
const DevCommand geometry{"geometry", "FILE", "page boxes and rotation as JSON (qpdf)",
                          runGeometry};
const DevCommand sha256{"sha256", "FILE", "SHA-256 of the file's bytes", runSha256};

}  // namespace

}  // namespace velkano::dev
