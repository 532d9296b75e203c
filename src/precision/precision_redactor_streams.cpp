// The document steps that read content streams: font pruning and the scrub.
#include <algorithm>

#include "pdf/content_tokenizer.h"
#include "pdf/optional_content_stripper.h"
#include "precision/precision_redactor.h"

namespace velkano {

namespace {

using IDSet = std::unordered_set<ObjectID, ObjectIDHash>;

// Names of `category` still selected by the other pages and forms drawn with the (indirect,
// so possibly shared) resources dictionary `resourcesID`, leaving out `ours`.
std::set<std::string> namesOfOtherUsers(const QPDFDocument& doc,
                                        const ObjectID& resourcesID,
                                        const IDSet& ours,
                                        PrecisionRedactor::Category category) {
  std::set<std::string> names;
  IDSet counted = ours;
  auto addStreams = [&](const std::vector<ObjectHandle>& streams) {
    std::vector<ObjectHandle> fresh;
    for (ObjectHandle s : streams) {
      if (counted.insert(doc.objectID(s)).second) {
        fresh.push_back(s);
      }
    }
    names.merge(PrecisionRedactor::selectedNames(doc, fresh, category));
  };
  std::int64_t count = doc.pageCount();
  for (std::int64_t i = 0; i < count; ++i) {
    OptHandle page = doc.page(i);
    if (!page) {
      continue;
    }
    OptHandle res = doc.getInherited(*page, "/Resources");
    if (res && doc.objectID(*res) == resourcesID) {
      addStreams(doc.pageContentStreams(*page));
    }
    for (ObjectHandle stream : doc.contentStreamsWithForms(*page)) {
      OptHandle formRes = doc.get(stream, "/Resources");
      if (formRes && doc.objectID(*formRes) == resourcesID) {
        addStreams({stream});
      }
    }
  }
  return names;
}

// The forms of `resources`' /XObject dictionary that have no /Resources of their own: a
// reader draws such a form with the resources of the stream that names it, so what it
// selects is selected from `resources` too. Only this dictionary's forms can be named
// that way, so the list is complete without looking deeper.
std::vector<ObjectHandle> formsWithoutResources(const QPDFDocument& doc, ObjectHandle resources) {
  std::vector<ObjectHandle> forms;
  for (const auto& [name, form] : doc.formXObjects(resources)) {
    OptHandle own = doc.get(form, "/Resources");
    if (!own || !doc.isDictionary(*own)) {
      forms.push_back(form);
    }
  }
  return forms;
}

}  // namespace

std::set<std::string> PrecisionRedactor::selectedFontNames(
    const QPDFDocument& document,
    const std::vector<ObjectHandle>& streams) {
  return selectedNames(document, streams, Category::fonts);
}

std::set<std::string> PrecisionRedactor::selectedNames(const QPDFDocument& document,
                                                       const std::vector<ObjectHandle>& streams,
                                                       Category category) {
  const bool fonts = category == Category::fonts;
  std::set<std::string> names;
  for (ObjectHandle stream : streams) {
    std::optional<Bytes> data = document.streamData(stream);
    if (!data) {
      continue;
    }
    const std::vector<PDFToken> tokens = ContentTokenizer::tokenize(*data);
    // The operands since the last operator: how many, and the last two of them.
    std::size_t operands = 0;
    const PDFToken* last = nullptr;
    const PDFToken* beforeLast = nullptr;
    for (const PDFToken& token : tokens) {
      if (token.kind != PDFToken::Kind::op) {
        ++operands;
        beforeLast = last;
        last = &token;
        continue;
      }
      // Compared with the keys, which qpdf holds with "#xx" escapes decoded.
      if (fonts && token.isOperator("Tf") && operands >= 2) {
        if (std::optional<std::string> key = beforeLast->lookupKey()) {
          names.insert(key->substr(1));
        }
      } else if (!fonts && (token.isOperator("BDC") || token.isOperator("DP")) && operands >= 2) {
        if (std::optional<std::string> key = last->lookupKey()) {
          names.insert(key->substr(1));
        }
      }
      operands = 0;
      last = nullptr;
      beforeLast = nullptr;
    }
  }
  return names;
}

void PrecisionRedactor::pruneUnusedFonts(QPDFDocument& document,
                                         OptHandle resources,
                                         const std::vector<ObjectHandle>& streams) {
  if (resources) {
    pruneUnselected(document, *resources, Category::fonts, streams, nullptr);
  }
}

void PrecisionRedactor::pruneUnselected(QPDFDocument& document,
                                        ObjectHandle resources,
                                        Category category,
                                        const std::vector<ObjectHandle>& streams,
                                        const std::set<std::string>* candidates) {
  const char* categoryKey = category == Category::fonts ? "/Font" : "/Properties";
  OptHandle entries = document.get(resources, categoryKey);
  if (!entries || !document.isDictionary(*entries)) {
    return;
  }
  std::vector<ObjectHandle> drawnWith = streams;
  for (ObjectHandle form : formsWithoutResources(document, resources)) {
    drawnWith.push_back(form);
  }
  std::set<std::string> names = selectedNames(document, drawnWith, category);
  ObjectID resourcesID = document.objectID(resources);
  if (resourcesID.isIndirect()) {
    IDSet ours;
    for (ObjectHandle s : streams) {
      ours.insert(document.objectID(s));
    }
    names.merge(namesOfOtherUsers(document, resourcesID, ours, category));
  }
  std::vector<std::string> kept;
  std::vector<std::string> unused;
  for (const std::string& key : document.keys(*entries)) {
    bool selected = names.count(key.empty() ? key : key.substr(1)) > 0 ||
                    (candidates != nullptr && candidates->count(key) == 0);
    (selected ? kept : unused).push_back(key);
  }
  if (unused.empty()) {
    return;
  }
  if (kept.empty()) {
    document.removeKey(resources, categoryKey);
    return;
  }
  if (document.objectID(*entries).isIndirect()) {
    // Other resources dictionaries may point at this one: leave it whole for them and give
    // these resources a pruned dictionary of their own.
    ObjectHandle own = document.newDictionary();
    for (const std::string& key : kept) {
      if (OptHandle value = document.get(*entries, key)) {
        document.setKey(own, key, *value);
      }
    }
    document.setKey(resources, categoryKey, own);
    return;
  }
  for (const std::string& key : unused) {
    document.removeKey(*entries, key);
  }
}

void PrecisionRedactor::scrub(QPDFDocument& document, bool keepAnnotationsAndForms) {
  OptHandle trailer = document.trailer();
  if (trailer && !keepAnnotationsAndForms) {
    document.removeKey(*trailer, "/Info");
  }
  if (OptHandle root = document.root()) {
    for (std::string_view key : catalogKeysRemoved) {
      if (!(keepAnnotationsAndForms && key == "/AcroForm")) {
        document.removeKey(*root, key);
      }
    }
  }
  std::int64_t count = document.pageCount();
  for (std::int64_t i = 0; i < count; ++i) {
    OptHandle page = document.page(i);
    if (!page) {
      continue;
    }
    for (std::string_view key : pageKeysRemoved) {
      if (!(keepAnnotationsAndForms && key == "/Annots")) {
        document.removeKey(*page, key);
      }
    }
    if (OptHandle resources = document.get(*page, "/Resources")) {
      pruneResourceCategories(document, *resources);
    }
    for (ObjectHandle stream : document.contentStreamsWithForms(*page)) {
      if (OptHandle resources = document.get(stream, "/Resources")) {
        pruneResourceCategories(document, *resources);
      }
    }
  }
  // The export runs compare unmarked pages with the input as this leaves it.
  OptionalContentStripper::stripDocument(document);
  if (trailer) {
    std::unordered_set<ObjectID, ObjectIDHash> visited;
    scrubObject(document, *trailer, visited);
  }
}

}  // namespace velkano
