/*
 * Reports which annotations, form fields and document information a PDF holds, and where the
 * search terms still stand in their text. The scope call opens the file and runs three passes in
 * turn: document information, the field tree, then the annotations of the pages. They share one
 * result and one set of leaks already seen, and hand the text they decode to recordLeaks, which
 * searches it and drops repeats. The order of the passes is the order of the leaks.
 */
#include "analysis/cleanup_inspector.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <memory>

#include "analysis/document_audit.h"
#include "analysis/term_search.h"
#include "pdf/grapheme_clusters.h"

namespace velkano {

namespace {

// The AcroForm dictionary is depth 0, so fields are read down to 23 levels below it. The limit
// also ends the recursion in trees of direct objects, which have no identity to remember.
constexpr int kMaximumFieldDepth = 23;

// `value` cut to its first `limit` grapheme clusters followed by "…" when it is longer.
std::string cutValue(const std::string& value, std::size_t limit) {
  GraphemeClusters::Prefix prefix = GraphemeClusters::first(value, limit);
  return prefix.shortened ? prefix.text + "\u2026" : value;
}

// Turns a 0-based index into the number shown to people: 0 gives "1". The buffer has room for any
// 64-bit number with its sign.
std::string pageNumber(std::int64_t index) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, index + 1);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

// The decoded text of `dict` `key` when it is a string that decodes.
std::optional<std::string> textValue(const QPDFDocument& doc,
                                     ObjectHandle dict,
                                     std::string_view key) {
  OptHandle value = doc.get(dict, key);
  if (!value || !doc.isString(*value)) {
    return std::nullopt;
  }
  return decodePDFTextString(doc.stringBytes(*value));
}

bool isWidget(const QPDFDocument& doc, ObjectHandle dict) {
  OptHandle subtype = doc.get(dict, "/Subtype");
  return subtype && doc.name(*subtype) == "/Widget";
}

// One field walk. An indirect node already walked at the same or a smaller depth is not
// walked again: it would only find leaks that are already recorded (its location texts do
// not depend on the path to it), and skipping it keeps shared or cyclic trees linear.
struct FieldWalk {
  const QPDFDocument& doc;
  const std::vector<std::string>& terms;
  CleanupLeakSet& seen;
  ExportCleanupScope& scope;
  std::map<ObjectID, int> walkedAt;

  void walk(ObjectHandle node, int depth) {
    if (depth > kMaximumFieldDepth) {
      return;
    }
    ObjectID id = doc.objectID(node);
    if (id.isIndirect()) {
      auto known = walkedAt.find(id);
      // A smaller depth is walked again because the first visit may have been cut off: a node
      // first met at depth 22 shows one level of children, while at depth 2 it shows 21.
      if (known != walkedAt.end() && known->second <= depth) {
        return;
      }
      walkedAt[id] = depth;
    }
    // A field without a readable /T of its own is called "field"; the names of its parents are not
    // added.
    std::string name = textValue(doc, node, "/T").value_or("field");
    // The AcroForm dictionary lists its children under /Fields, a field under /Kids. One loop
    // serves both, so the walk can start at the form itself.
    for (const char* key : {"/Fields", "/Kids"}) {
      OptHandle children = doc.get(node, key);
      if (!children || !doc.isArray(*children)) {
        continue;
      }
      std::int64_t n = doc.arrayCount(*children);
      for (std::int64_t i = 0; i < n; ++i) {
        OptHandle child = doc.arrayItem(*children, i);
        // Widgets are left to inspectAnnotations, which reads those listed in a page's /Annots.
        if (child && doc.isDictionary(*child) && !isWidget(doc, *child)) {
          walk(*child, depth + 1);
        }
      }
    }
    // Read after the children, so leaks of deeper fields come first in the list.
    for (std::string_view key : CleanupInspector::fieldTextKeys) {
      if (std::optional<std::string> text = textValue(doc, node, key)) {
        std::string location = "form field \u201C" + name + "\u201D " + std::string(key);
        CleanupInspector::recordLeaks(location, *text, terms, seen, scope);
      }
    }
  }
};

void inspectInfo(const QPDFDocument& doc,
                 const std::vector<std::string>& terms,
                 CleanupLeakSet& seen,
                 ExportCleanupScope& scope) {
  OptHandle trailer = doc.trailer();
  OptHandle info = trailer ? doc.get(*trailer, "/Info") : std::nullopt;
  if (!info || !doc.isDictionary(*info)) {
    return;
  }
  // Set even when the dictionary has no entries, so that an empty one still counts as something to
  // strip.
  scope.hasInfo = true;
  for (const std::string& key : doc.keys(*info)) {
    scope.infoKeys.push_back(key.starts_with('/') ? key.substr(1) : key);
  }
  // Sorted so that the result does not depend on the order the keys were read in.
  std::sort(scope.infoKeys.begin(), scope.infoKeys.end());
  for (std::string_view key : CleanupInspector::infoTextKeys) {
    if (std::optional<std::string> text = textValue(doc, *info, key)) {
      CleanupInspector::recordLeaks("document metadata " + std::string(key), *text, terms, seen,
                                    scope);
    }
  }
}

// Counts the annotations of all pages and searches their text, whether or not the export touches
// the page. Involvement decides just the two uninvolved counters.
void inspectAnnotations(const QPDFDocument& doc,
                        const std::set<std::int64_t>& involvedPages,
                        const std::vector<std::string>& terms,
                        CleanupLeakSet& seen,
                        ExportCleanupScope& scope) {
  std::int64_t pages = doc.pageCount();
  for (std::int64_t p = 0; p < pages; ++p) {
    OptHandle page = doc.page(p);
    OptHandle annots = page ? doc.get(*page, "/Annots") : std::nullopt;
    if (!annots || !doc.isArray(*annots)) {
      continue;
    }
    bool uninvolved = !involvedPages.contains(p);
    std::int64_t n = doc.arrayCount(*annots);
    // Counts the array's length, including items that are not dictionaries; those are skipped
    // below and so never count as widgets.
    scope.annotations += n;
    if (uninvolved) {
      scope.uninvolvedAnnotations += n;
    }
    for (std::int64_t i = 0; i < n; ++i) {
      OptHandle annot = doc.arrayItem(*annots, i);
      if (!annot || !doc.isDictionary(*annot)) {
        continue;
      }
      bool widget = isWidget(doc, *annot);
      if (widget) {
        ++scope.widgetAnnotations;
        if (uninvolved) {
          ++scope.uninvolvedWidgets;
        }
      }
      // The third page (p = 2) gives "page 3 form widget /V" or "page 3 annotation /Contents".
      std::string prefix = "page " + pageNumber(p) + (widget ? " form widget " : " annotation ");
      for (std::string_view key : CleanupInspector::annotationTextKeys) {
        if (std::optional<std::string> text = textValue(doc, *annot, key)) {
          CleanupInspector::recordLeaks(prefix + std::string(key), *text, terms, seen, scope);
        }
      }
    }
  }
}

}  // namespace

// Covers the same three members as the equality of CleanupLeak, as equal leaks must hash alike.
// Each step mixes in the seed so far, so swapping two texts normally changes the hash.
std::size_t CleanupLeakHash::operator()(const CleanupLeak& leak) const noexcept {
  std::hash<std::string> h;
  std::size_t seed = h(leak.location);
  seed ^= h(leak.term) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
  seed ^= h(leak.value) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
  return seed;
}

ExportCleanupScope CleanupInspector::scope(const std::filesystem::path& url,
                                           const std::set<std::int64_t>& involvedPages,
                                           const std::vector<std::string>& terms) {
  ExportCleanupScope result;
  CleanupLeakSet seen;
  std::shared_ptr<const QPDFDocument> doc;
  try {
    doc = QPDFDocument::openForReading(url);
  } catch (const std::exception&) {
    // A file that does not open gives the same empty result as one with nothing to strip; the
    // caller cannot tell them apart from this value.
    return result;
  }
  OptHandle catalog = doc->root();
  if (!catalog) {
    return result;
  }
  inspectInfo(*doc, terms, seen, result);
  OptHandle acroForm = doc->get(*catalog, "/AcroForm");
  if (acroForm && doc->isDictionary(*acroForm)) {
    result.formFields = DocumentAudit::countFormFields(*acroForm, *doc, 0);
    // Starts with an empty walkedAt, so what was visited is remembered for this one walk.
    FieldWalk{*doc, terms, seen, result, {}}.walk(*acroForm, 0);
  }
  inspectAnnotations(*doc, involvedPages, terms, seen, result);
  return result;
}

void CleanupInspector::recordLeaks(const std::string& location,
                                   const std::string& value,
                                   const std::vector<std::string>& terms,
                                   CleanupLeakSet& seen,
                                   ExportCleanupScope& scope) {
  std::optional<std::string> stored;
  for (const std::string& term : terms) {
    // The whole value is searched, not the cut one, so a term beyond the first 140 characters is
    // still reported although the stored text does not show it.
    if (!TermSearch::contains(value, term)) {
      continue;
    }
    if (!stored) {
      // Cut at the first match and reused for further terms, which spares values without a match
      // the work.
      stored = cutValue(value, maximumValueLength);
    }
    CleanupLeak leak{location, term, *stored};
    // Inserting copies the leak, so it can still be moved into the list. Two annotations on one
    // page with the same text under the same key give one leak per term, as the location names the
    // page and not the annotation.
    if (seen.insert(leak).second) {
      scope.leaks.push_back(std::move(leak));
    }
  }
}

}  // namespace velkano
