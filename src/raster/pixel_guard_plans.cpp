// The OCR pixel plans: term pages whose hits lie in an invisible text layer over an image.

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
};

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
            std::vector<Rect> lines = PageOverlay::lineRects(run, boxes);
            c.rects.insert(c.rects.end(), lines.begin(), lines.end());
          }
        }
      });
  for (Candidate& c : candidates) {
    if (!c.matched) {
      continue;
    }
    if (c.rects.empty()) {
      c.rects = PDFiumVerifier::termRects(input, c.pageIndex, *c.terms);
    }
    plans.push_back(OCRPixelPlan{c.pageIndex, std::move(c.rects), true, true});
  }
  return plans;
}

}  // namespace velkano
