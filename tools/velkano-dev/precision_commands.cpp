// velkano-dev erase: the Precision text steps on one page, for checking them by hand.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dev_command.h"
#include "model/redaction_style.h"
#include "pdf/pdfium_verifier.h"
#include "pdf/qpdf_document.h"
#include "precision/content_editor.h"
#include "precision/font_scope.h"
#include "precision/page_overlay.h"
#include "precision/precision_font_optimizer.h"
#include "precision/precision_redactor.h"

namespace velkano::dev {

namespace {

// Removes one term from one page of a PDF and writes the result to a second file, printing counts
// of what was done. Options are parsed first, then marks are measured on the untouched input,
// content streams are edited, unused fonts pruned, marks drawn, fonts optionally optimized, and
// the document scrubbed and written. That order matters: later steps depend on the edited streams,
// and the set of matched fonts gathered while editing feeds both the optimizer and the summary.
struct EraseOptions {
  std::filesystem::path input;
  std::filesystem::path output;
  // Stands for "not given": parse refuses a negative page, so -1 cannot come from the command
  // line.
  std::int64_t page = -1;
  std::string term;
  TextRedactionStyle style = TextRedactionStyle::remove;
  bool optimize = false;
};

// The longest 64-bit value, the most negative one, takes 20 characters, so the buffer cannot run
// out. to_chars writes no terminator, hence the string is built from the end pointer.
std::string decimal(std::int64_t value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::optional<TextRedactionStyle> styleNamed(const std::string& text) {
  for (TextRedactionStyle style : EnumCases<TextRedactionStyle>::all) {
    if (rawValue(style) == text) {
      return style;
    }
  }
  return std::nullopt;
}

// Answers an error text, or "" when the arguments are complete.
std::string parse(const std::vector<std::string>& args, EraseOptions& options) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Without a following argument an option that needs one fails its own branch and falls through
    // to the "--" test, which is why that message says "unknown or incomplete".
    bool hasValue = i + 1 < args.size();
    if (arg == "--page" && hasValue) {
      const std::string& v = args[++i];
      // Requiring the parse to end at the end of the text refuses input such as "3x", of which
      // from_chars would accept the 3.
      auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), options.page);
      if (error != std::errc() || end != v.data() + v.size() || options.page < 0) {
        return "--page takes a 0-based page index: " + v;
      }
    } else if (arg == "--term" && hasValue) {
      options.term = args[++i];
    } else if (arg == "--style" && hasValue) {
      std::optional<TextRedactionStyle> style = styleNamed(args[++i]);
      if (!style) {
        return "--style takes remove, black_bar or outlined_blank: " + args[i];
      }
      options.style = *style;
    } else if (arg == "--optimize") {
      options.optimize = true;
    } else if (arg.rfind("--", 0) == 0) {
      return "unknown or incomplete option: " + arg;
    } else {
      positional.push_back(arg);
    }
  }
  // Missing values are recognised by their defaults, so an empty TEXT counts as no term at all.
  if (positional.size() != 2 || options.page < 0 || options.term.empty()) {
    return "usage: erase IN OUT --page N --term TEXT [--style remove|black_bar|outlined_blank] "
           "[--optimize]";
  }
  options.input = positional[0];
  options.output = positional[1];
  return "";
}

int runErase(const std::vector<std::string>& args) {
  EraseOptions options;
  if (std::string problem = parse(args, options); !problem.empty()) {
    return fail(problem);
  }
  std::error_code ec;
  // Compares the files themselves and not the spelling of the paths, so a link to the input is
  // caught. With the error_code overload an OUT that does not exist yet answers false instead of
  // throwing.
  if (std::filesystem::equivalent(options.input, options.output, ec)) {
    return fail("OUT must not be the input file");
  }
  QPDFDocument doc(options.input);
  OptHandle page = doc.page(options.page);
  if (!page) {
    return fail("page " + decimal(options.page) + " is out of range (" + decimal(doc.pageCount()) +
                " pages)");
  }
  // The marks come from the input's character boxes, read before anything changes.
  PageOverlay::RunMarks marks;
  // With the remove style nothing is drawn, so the character boxes are not read and the marks stay
  // empty.
  if (options.style != TextRedactionStyle::remove) {
    auto pages = PDFiumVerifier::charBoxes(options.input);
    // The page was checked against qpdf's count, but this list comes from PDFium, so the index is
    // tested again before it is used.
    if (static_cast<std::size_t>(options.page) < pages.size()) {
      const auto& boxes = pages[static_cast<std::size_t>(options.page)];
      for (const auto& run : PageOverlay::matchRuns(options.term, boxes)) {
        const PageOverlay::RunMarks lines = PageOverlay::runMarks(run, boxes);
        // Adds up the marks of all matches; a single match may contribute several rectangles and
        // quads.
        marks.rects.insert(marks.rects.end(), lines.rects.begin(), lines.rects.end());
        marks.quads.insert(marks.quads.end(), lines.quads.begin(), lines.quads.end());
      }
    }
  }

  // A form object can be drawn from more than one page, and an edit to it shows wherever it is
  // drawn. This therefore comes before the streams are listed and edited.
  PrecisionRedactor::unshareForms(doc, {options.page});
  std::vector<ObjectHandle> pageStreams = doc.pageContentStreams(*page);
  OptHandle pageResources = doc.get(*page, "/Resources");
  ContentEditor::FontSet matchedFonts;
  std::int64_t edited = 0;
  std::vector<ObjectHandle> editedForms;
  for (ObjectHandle stream : doc.contentStreamsWithForms(*page)) {
    // The list below mixes the page's own streams with those of forms, and the object ID tells
    // them apart. The answer decides which resources apply and whether the stream is pruned as a
    // form later.
    bool isPageStream = std::any_of(pageStreams.begin(), pageStreams.end(), [&](ObjectHandle s) {
      return doc.objectID(s) == doc.objectID(stream);
    });
    std::optional<Bytes> data = doc.streamData(stream);
    if (!data) {
      continue;
    }
    // A form without resources of its own draws with its page's.
    OptHandle formResources = isPageStream ? std::nullopt : doc.get(stream, "/Resources");
    FontScope fonts(doc, formResources ? formResources : pageResources);
    // The same matchedFonts set goes into each call, so it covers the page and its forms together
    // once the loop ends.
    ContentEditor::EditResult result =
        ContentEditor::edit(*data, options.term, fonts, matchedFonts);
    if (!result.changed) {
      continue;
    }
    doc.replaceStreamData(stream, result.content);
    ++edited;
    if (!isPageStream) {
      editedForms.push_back(stream);
    }
  }
  // Pruning waits until the edits are finished, since a font becomes unused only once the text
  // that selected it is gone. The page's resources are judged against the page's streams, and each
  // edited form's against that form alone.
  PrecisionRedactor::pruneUnusedFonts(doc, pageResources, pageStreams);
  for (ObjectHandle form : editedForms) {
    PrecisionRedactor::pruneUnusedFonts(doc, doc.get(form, "/Resources"), {form});
  }
  // The marks are appended after the editing loop, so their drawing operators are not run through
  // the editor.
  std::int64_t drawn = PageOverlay::appendOverlay(doc, *page, marks.rects, marks.quads,
                                                  options.style, BarTone::black);
  std::string fontReport;
  if (options.optimize) {
    // The scrub below removes annotations, so their appearances need no glyphs.
    PrecisionFontOptimizer::Outcome outcome =
        PrecisionFontOptimizer::optimize(doc, matchedFonts, false);
    fontReport = "fonts that cannot be rebuilt: CFF " +
                 decimal(static_cast<std::int64_t>(outcome.unsupportedCFF.size())) + ", Type 3 " +
                 decimal(static_cast<std::int64_t>(outcome.unsupportedType3.size())) +
                 ", TrueType " +
                 decimal(static_cast<std::int64_t>(outcome.unsupportedTrueType.size())) + "\n";
  }
  PrecisionRedactor::scrub(doc, false);
  doc.write(options.output);
  // The font report is empty without --optimize, so the summary then ends with the count of marks.
  std::string summary = "edited streams: " + decimal(edited) + "\nfonts that lost glyphs: " +
                        decimal(static_cast<std::int64_t>(matchedFonts.size())) +
                        "\nmarks drawn: " + decimal(drawn) + "\n" + fontReport;
  std::fwrite(summary.data(), 1, summary.size(), stdout);
  return 0;
}

const DevCommand erase{
    "erase", "IN OUT --page N --term TEXT [--style remove|black_bar|outlined_blank] [--optimize]",
    "removes TEXT from page N (0-based) and the forms it draws, prunes fonts, draws marks "
    "for a bar style, with --optimize subsets the fonts and rebuilds their ToUnicode maps "
    "(reporting those that cannot be rebuilt), scrubs and writes OUT",
    runErase};

}  // namespace

}  // namespace velkano::dev
