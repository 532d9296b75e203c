/*
 * Builds an inventory of what a PDF carries beyond its page content, as counts and flags. The scan
 * counts end-of-file markers in the raw bytes, opens the file with qpdf, then reads the catalog
 * and trailer, and last walks the pages. One result object passes through these steps by
 * reference, and a step that is not reached leaves its members at their defaults. Form fields are
 * counted by a depth-limited recursion with a memo, because tree nodes may be shared or cyclic.
 */
#include "analysis/document_audit.h"

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "analysis/file_bytes.h"
#include "pdf/invisible_text_pattern.h"
#include "pdf/page_content.h"

namespace velkano {

namespace {

constexpr int kMaximumFieldDepth = 23;

// Both operands must be zero or more, since a negative b would make max - b itself overflow. Sums
// stick at the maximum because shared nodes multiply: a node whose /Kids lists itself ten times
// grows about tenfold per level, past 64 bits before the depth limit ends the walk.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  return a > max - b ? max : a + b;
}

// Counts of the field tree below a node at a depth. The count depends only on the node and
// the depth, so an indirect node met again at the same depth (a shared or cyclic tree) is
// answered from here instead of being walked once more.
using FieldCounts = std::map<std::pair<ObjectID, int>, std::int64_t>;

// Adds 1 for each child present plus everything below it, whatever the child's type. A form with
// two fields, one of them holding three kids, gives (1 + 3) + (1 + 0) = 5.
std::int64_t countBelow(ObjectHandle node, const QPDFDocument& doc, int depth, FieldCounts& memo) {
  // This limit, not the memo, ends a cycle: an entry is stored only once its subtree is finished,
  // and each level down looks under a different key.
  if (depth > kMaximumFieldDepth) {
    return 0;
  }
  ObjectID id = doc.objectID(node);
  if (id.isIndirect()) {
    auto known = memo.find({id, depth});
    if (known != memo.end()) {
      return known->second;
    }
  }
  std::int64_t total = 0;
  for (const char* key : {"/Fields", "/Kids"}) {
    OptHandle children = doc.get(node, key);
    if (!children || !doc.isArray(*children)) {
      continue;
    }
    std::int64_t n = doc.arrayCount(*children);
    for (std::int64_t i = 0; i < n; ++i) {
      OptHandle child = doc.arrayItem(*children, i);
      if (!child) {
        continue;
      }
      total = saturatingAdd(total, saturatingAdd(1, countBelow(*child, doc, depth + 1, memo)));
    }
  }
  if (id.isIndirect()) {
    memo[{id, depth}] = total;
  }
  return total;
}

// Item count of the array at `dict` `key`; 0 when missing or not an array.
std::int64_t arrayLength(const QPDFDocument& doc, OptHandle dict, std::string_view key) {
  if (!dict) {
    return 0;
  }
  OptHandle value = doc.get(*dict, key);
  return value && doc.isArray(*value) ? doc.arrayCount(*value) : 0;
}

// An empty handle at any step ends the walk with an empty result, which arrayLength turns into 0.
OptHandle path(const QPDFDocument& doc,
               OptHandle from,
               std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (!from) {
      return std::nullopt;
    }
    from = doc.get(*from, key);
  }
  return from;
}

void scanCatalog(const QPDFDocument& doc, ObjectHandle catalog, DocumentAudit& audit) {
  OptHandle trailer = doc.trailer();
  OptHandle info = trailer ? doc.get(*trailer, "/Info") : std::nullopt;
  audit.hasInfo = info && doc.isDictionary(*info);
  OptHandle metadata = doc.get(catalog, "/Metadata");
  audit.hasXMP = metadata && doc.isStream(*metadata);

  OptHandle acroForm = doc.get(catalog, "/AcroForm");
  if (acroForm && doc.isDictionary(*acroForm)) {
    audit.formFields = DocumentAudit::countFormFields(*acroForm, doc, 0);
    audit.xfa = doc.hasKey(*acroForm, "/XFA");
  }

  OptHandle embedded = path(doc, catalog, {"/Names", "/EmbeddedFiles"});
  // A name tree's /Names alternates key and value, so 6 items stand for 3 attachments; /AF lists
  // its files directly and is not halved.
  audit.attachments = arrayLength(doc, embedded, "/Names") / 2 + arrayLength(doc, catalog, "/AF");

  OptHandle names = doc.get(catalog, "/Names");
  bool namedScript = names && doc.isDictionary(*names) && doc.hasKey(*names, "/JavaScript");
  OptHandle openAction = doc.get(catalog, "/OpenAction");
  OptHandle actionType = openAction ? doc.get(*openAction, "/S") : std::nullopt;
  bool scriptOnOpen = actionType && doc.name(*actionType) == "/JavaScript";
  audit.hasJavaScript = namedScript || scriptOnOpen;

  OptHandle properties = doc.get(catalog, "/OCProperties");
  audit.layerCount = arrayLength(doc, properties, "/OCGs");
  audit.hiddenLayers = arrayLength(doc, path(doc, properties, {"/D"}), "/OFF");
}

// Adds to the counters instead of setting them, so they must arrive at zero.
void scanPages(const QPDFDocument& doc, DocumentAudit& audit) {
  std::int64_t pages = doc.pageCount();
  for (std::int64_t index = 0; index < pages; ++index) {
    OptHandle page = doc.page(index);
    if (!page) {
      continue;
    }
    audit.annotations += arrayLength(doc, page, "/Annots");
    if (doc.hasKey(*page, "/Thumb")) {
      ++audit.thumbnails;
    }
    if (DocumentAudit::pageHasInvisibleText(*page, doc)) {
      ++audit.ocrPages;
    }
  }
}

}  // namespace

std::int64_t DocumentAudit::metadataItemCount() const {
  return (hasInfo ? 1 : 0) + (hasXMP ? 1 : 0);
}

bool DocumentAudit::hasFindings() const {
  return formFields > 0 || annotations > 0 || attachments > 0 || hiddenLayers > 0 || ocrPages > 0 ||
         thumbnails > 0 || xfa || hasInfo || hasXMP || hasJavaScript || incrementalUpdates > 1;
}

DocumentAudit DocumentAudit::scan(const std::filesystem::path& url) {
  DocumentAudit audit;
  // Taken from the raw bytes before qpdf opens the file, so the number stays in the result when
  // that open fails or finds no catalog.
  if (std::optional<FileBytes::Scan> bytes = FileBytes::scan(url, {"%%EOF"})) {
    audit.incrementalUpdates = static_cast<std::int64_t>(bytes->counts[0]);
  }
  std::unique_ptr<QPDFDocument> doc;
  try {
    doc = std::make_unique<QPDFDocument>(url);
  } catch (const std::exception&) {
    return audit;
  }
  OptHandle catalog = doc->root();
  if (!catalog) {
    return audit;
  }
  scanCatalog(*doc, *catalog, audit);
  scanPages(*doc, audit);
  return audit;
}

std::int64_t DocumentAudit::countFormFields(ObjectHandle node, const QPDFDocument& doc, int depth) {
  FieldCounts memo;
  return countBelow(node, doc, depth, memo);
}

bool DocumentAudit::pageHasInvisibleText(ObjectHandle page, const QPDFDocument& doc) {
  std::optional<Bytes> text = PageContent::text(doc, page);
  return text && InvisibleTextPattern::matches(*text);
}

}  // namespace velkano
