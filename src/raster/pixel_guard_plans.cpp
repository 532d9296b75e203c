// The OCR pixel plans: term pages whose hits lie in an invisible text layer over an image.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdf/invisible_text_pattern.h"
#include "pdf/page_content.h"
#include "pdf/pdfium_verifier.h"
#include "precision/page_overlay.h"
#include "raster/pixel_guard.h"

namespace velkano {

namespace {

// Text render modes 3 to 7: invisible (3 and 7) or adding the glyphs to the clip (4 to 7).
constexpr std::string_view kInvisibleModes = "34567";

// What the Form XObjects reachable from a resources dictionary hold: whether one of them (or
// the dictionary itself) names an image XObject, and the forms' content streams. Every form
// is entered once by ObjectID through an explicit work list, so cycles and long chains end
// without recursion; a resources or /XObject dictionary shared by many forms is read once.
struct ReachableContent {
  bool image = false;
  std::vector<ObjectHandle> forms;
};

ReachableContent walkResources(const QPDFDocument& doc, OptHandle resources, bool stopAtImage) {
  ReachableContent result;
  std::unordered_set<ObjectID, ObjectIDHash> visited;  // forms entered
  std::unordered_set<ObjectID, ObjectIDHash> read;     // indirect dictionaries already read
  auto firstRead = [&](ObjectHandle h) {
    ObjectID id = doc.objectID(h);
    return !id.isIndirect() || read.insert(id).second;
  };
  std::vector<ObjectHandle> pending;  // resources dictionaries still to look into
  if (resources) {
    pending.push_back(*resources);
  }
  while (!pending.empty()) {
    ObjectHandle current = pending.back();
    pending.pop_back();
    if (!firstRead(current)) {
      continue;
    }
    OptHandle xobjects = doc.get(current, "/XObject");
    if (!xobjects || !doc.isDictionary(*xobjects) || !firstRead(*xobjects)) {
      continue;
    }
    // Reversed, so that forms are entered in key order.
    std::vector<ObjectHandle> children;
    for (const std::string& key : doc.keys(*xobjects)) {
      OptHandle value = doc.get(*xobjects, key);
      if (!value || !doc.isStream(*value)) {
        continue;
      }
      OptHandle subtype = doc.get(*value, "/Subtype");
      std::optional<std::string> kind = subtype ? doc.name(*subtype) : std::nullopt;
      if (kind == "/Image") {
        result.image = true;
        if (stopAtImage) {
          return result;
        }
      } else if (kind == "/Form" && visited.insert(doc.objectID(*value)).second) {
        result.forms.push_back(*value);
        if (OptHandle own = doc.get(*value, "/Resources")) {
          children.push_back(*own);
        }
      }
    }
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return result;
}

// The page's content and that of every reachable form, one text each.
template <class Test>
bool anyContentMatches(const QPDFDocument& doc,
                       ObjectHandle page,
                       const ReachableContent& reachable,
                       Test test) {
  std::optional<Bytes> own = PageContent::text(doc, page);
  if (own && test(*own)) {
    return true;
  }
  for (ObjectHandle form : reachable.forms) {
    std::optional<Bytes> data = doc.streamData(form);
    if (data && test(*data)) {
      return true;
    }
  }
  return false;
}

bool hasHiddenText(const QPDFDocument& doc, ObjectHandle page, const ReachableContent& reachable) {
  return anyContentMatches(doc, page, reachable, [](const Bytes& text) {
    return InvisibleTextPattern::matches(text, kInvisibleModes);
  });
}

bool hasImageContent(const QPDFDocument& doc,
                     ObjectHandle page,
                     const ReachableContent& reachable) {
  return reachable.image || anyContentMatches(doc, page, reachable, [](const Bytes& text) {
           return InlineImagePattern::matches(text);
         });
}

ReachableContent reachableFrom(const QPDFDocument& doc, ObjectHandle page) {
  return walkResources(doc, doc.getInherited(page, "/Resources"), false);
}

// A term page that passed the qpdf tests, with what PDFium found on it.
struct Candidate {
  std::int64_t pageIndex = 0;
  const std::vector<std::string>* terms = nullptr;
  bool matched = false;
  std::vector<Rect> rects;
  std::vector<RunLine> lines = {};  // one a rectangle
};

// A character with a box of its own: not white space, positive and finite extent.
std::optional<Rect> inkedBox(const PDFCharBox& c) {
  if (c.text.empty() || c.text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
    return std::nullopt;
  }
  const Rect box = c.box.standardized();
  if (box.isNull() || !(box.width > 0) || !(box.height > 0) || !std::isfinite(box.width) ||
      !std::isfinite(box.height)) {
    return std::nullopt;
  }
  return box;
}

// The direction of a match's line: along y when its neighbouring characters (those within
// twice their size of each other, so that a line break is left out) step further along y
// than along x, as on a scan turned a quarter on its page.
LineAxis axisOfRun(const std::vector<PDFCharBox>& run) {
  double alongX = 0;
  double alongY = 0;
  std::optional<Rect> previous;
  for (const PDFCharBox& c : run) {
    std::optional<Rect> box = inkedBox(c);
    if (!box) {
      continue;
    }
    if (previous) {
      const double dx = std::abs(box->midX() - previous->midX());
      const double dy = std::abs(box->midY() - previous->midY());
      const double size = std::max({previous->width, previous->height, box->width, box->height});
      if (dx <= 2 * size && dy <= 2 * size) {
        alongX += dx;
        alongY += dy;
      }
    }
    previous = box;
  }
  return alongY > alongX ? LineAxis::vertical : LineAxis::horizontal;
}

// One rectangle per vertical line of a match: its characters grouped by more than half the
// narrower width shared across x, each group united.
std::vector<Rect> columnRects(const std::vector<PDFCharBox>& run) {
  std::vector<Rect> columns;
  for (const PDFCharBox& c : run) {
    std::optional<Rect> box = inkedBox(c);
    if (!box) {
      continue;
    }
    auto column = std::find_if(columns.begin(), columns.end(), [&](const Rect& r) {
      const double shared = std::min(r.maxX(), box->maxX()) - std::max(r.minX(), box->minX());
      return shared > 0.5 * std::min(r.width, box->width);
    });
    if (column == columns.end()) {
      columns.push_back(*box);
    } else {
      *column = column->unionWith(*box);
    }
  }
  return columns;
}

// The layer's line height at one line rectangle of a match, from the match's characters
// whose centre lies in it: their extent across the line, or their font size where that is
// more, up to the rectangle's own extent (which reaches to the neighbouring baselines); 0 when
// no character lies in it. The font size keeps a layer drawn in a real font, whose character
// boxes hug each glyph, from reading the gaps between letters as gaps between words.
double layerLineHeight(const std::vector<PDFCharBox>& run, const Rect& rect, LineAxis axis) {
  Rect span = Rect::null();
  std::vector<double> sizes;
  for (const PDFCharBox& c : run) {
    std::optional<Rect> box = inkedBox(c);
    if (box && rect.insetBy(-0.01, -0.01).contains(Point{box->midX(), box->midY()})) {
      span = span.unionWith(*box);
      if (c.fontSize > 0 && std::isfinite(c.fontSize)) {
        sizes.push_back(c.fontSize);
      }
    }
  }
  if (span.isNull()) {
    return 0;
  }
  const bool horizontal = axis == LineAxis::horizontal;
  const double across = horizontal ? span.height : span.width;
  if (sizes.empty()) {
    return across;
  }
  std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2),
                   sizes.end());
  const double size = sizes[sizes.size() / 2];
  const double extent = horizontal ? rect.height : rect.width;
  return std::max(across, std::min(size, extent));
}

}  // namespace

std::optional<Bytes> PixelGuard::pageContentText(const QPDFDocument& document, ObjectHandle page) {
  return PageContent::text(document, page);
}

bool PixelGuard::resourcesHaveImage(const QPDFDocument& document, ObjectHandle resources) {
  return walkResources(document, resources, true).image;
}

bool PixelGuard::pageHasHiddenText(const QPDFDocument& document, ObjectHandle page) {
  return hasHiddenText(document, page, reachableFrom(document, page));
}

bool PixelGuard::pageHasImageContent(const QPDFDocument& document, ObjectHandle page) {
  return hasImageContent(document, page, reachableFrom(document, page));
}

std::vector<OCRPixelPlan> PixelGuard::ocrPlans(const std::filesystem::path& input,
                                               const TermsByPage& termsByPage) {
  std::vector<OCRPixelPlan> plans;
  if (termsByPage.empty()) {
    return plans;
  }
  std::vector<Candidate> candidates;
  {
    std::optional<QPDFDocument> doc;
    try {
      doc.emplace(input);
    } catch (const QPDFError&) {
      return plans;
    }
    const std::int64_t pageCount = doc->pageCount();
    for (const auto& [index, terms] : termsByPage) {  // ascending page order
      if (index < 0 || index >= pageCount || terms.empty()) {
        continue;
      }
      OptHandle page = doc->page(index);
      if (!page) {
        continue;
      }
      ReachableContent reachable = reachableFrom(*doc, *page);
      if (hasHiddenText(*doc, *page, reachable) && hasImageContent(*doc, *page, reachable)) {
        candidates.push_back(Candidate{index, &terms, false, {}});
      }
    }
  }
  if (candidates.empty()) {
    return plans;
  }
  // PDFium's characters of the candidate pages only, one page at a time.
  std::vector<std::int64_t> pages;
  pages.reserve(candidates.size());
  for (const Candidate& c : candidates) {
    pages.push_back(c.pageIndex);
  }
  std::size_t next = 0;
  PDFiumVerifier::visitPages(
      input, pages,
      [&](std::int64_t pageIndex, const std::string&, const std::vector<PDFCharBox>& boxes) {
        while (next < candidates.size() && candidates[next].pageIndex != pageIndex) {
          ++next;
        }
        if (next == candidates.size()) {
          return;
        }
        Candidate& c = candidates[next];
        for (const std::string& term : *c.terms) {
          for (const std::vector<PDFCharBox>& run : PageOverlay::matchRuns(term, boxes)) {
            c.matched = true;
            const LineAxis axis = axisOfRun(run);
            for (const Rect& rect : axis == LineAxis::vertical
                                        ? columnRects(run)
                                        : PageOverlay::lineRects(run, boxes)) {
              c.rects.push_back(rect);
              c.lines.push_back(RunLine{axis, layerLineHeight(run, rect, axis)});
            }
          }
        }
      });
  for (Candidate& c : candidates) {
    if (!c.matched) {
      continue;
    }
    if (c.rects.empty()) {
      c.rects = PDFiumVerifier::termRects(input, c.pageIndex, *c.terms);
      c.lines.assign(c.rects.size(), RunLine{});
    }
    plans.push_back(OCRPixelPlan{c.pageIndex, std::move(c.rects), true, true, std::move(c.lines)});
  }
  // The layer's word boxes are often narrower than the printed words: the boxes painted and
  // compared are grown to the ink, once, here.
  return grownPlans(input, std::move(plans));
}

}  // namespace velkano
