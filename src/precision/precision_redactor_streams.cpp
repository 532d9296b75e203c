// The document steps that read content streams: font pruning and the scrub.
#include <algorithm>

#include "pdf/content_tokenizer.h"
#include "pdf/optional_content_stripper.h"
#include "precision/precision_redactor.h"

namespace velkano {

namespace {

using IDSet = std::unordered_set<ObjectID, ObjectIDHash>;

// Fonts still selected by the other pages and forms drawn with the (indirect, so possibly
// shared) resources dictionary `resourcesID`, leaving out `ours`.
std::set<std::string> namesOfOtherUsers(const QPDFDocument& doc,
                                        const ObjectID& resourcesID,
                                        const IDSet& ours) {
  std::set<std::string> names;
  IDSet counted = ours;
  auto addStreams = [&](const std::vector<ObjectHandle>& streams) {
    std::vector<ObjectHandle> fresh;
    for (ObjectHandle s : streams) {
      if (counted.insert(doc.objectID(s)).second) {
        fresh.push_back(s);
      }
    }
    names.merge(PrecisionRedactor::selectedFontNames(doc, fresh));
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

}  // namespace

std::set<std::string> PrecisionRedactor::selectedFontNames(
    const QPDFDocument& document,
    const std::vector<ObjectHandle>& streams) {
  std::set<std::string> names;
  for (ObjectHandle stream : streams) {
    std::optional<Bytes> data = document.streamData(stream);
    if (!data) {
      continue;
    }
    std::vector<PDFToken> operands;
    for (PDFToken& token : ContentTokenizer::tokenize(*data)) {
      if (token.kind != PDFToken::Kind::op) {
        operands.push_back(std::move(token));
        continue;
      }
      if (token.isOperator("Tf") && operands.size() >= 2) {
        // Compared with /Font keys, which qpdf holds with "#xx" escapes decoded.
        if (std::optional<std::string> key = operands[operands.size() - 2].lookupKey()) {
          names.insert(key->substr(1));
        }
      }
      operands.clear();
    }
  }
  return names;
}

void PrecisionRedactor::pruneUnusedFonts(QPDFDocument& document,
                                         OptHandle resources,
                                         const std::vector<ObjectHandle>& streams) {
  if (!resources) {
    return;
  }
  OptHandle fonts = document.get(*resources, "/Font");
  if (!fonts || !document.isDictionary(*fonts)) {
    return;
  }
  std::set<std::string> names = selectedFontNames(document, streams);
  ObjectID resourcesID = document.objectID(*resources);
  if (resourcesID.isIndirect()) {
    IDSet ours;
    for (ObjectHandle s : streams) {
      ours.insert(document.objectID(s));
    }
    names.merge(namesOfOtherUsers(document, resourcesID, ours));
  }
  std::vector<std::string> kept;
  std::vector<std::string> unused;
  for (const std::string& key : document.keys(*fonts)) {
    bool selected = names.count(key.empty() ? key : key.substr(1)) > 0;
    (selected ? kept : unused).push_back(key);
  }
  if (unused.empty()) {
    return;
  }
  if (kept.empty()) {
    document.removeKey(*resources, "/Font");
    return;
  }
  if (document.objectID(*fonts).isIndirect()) {
    // Other resources dictionaries may point at this one: leave it whole for them and give
    // these resources a pruned dictionary of their own.
    ObjectHandle own = document.newDictionary();
    for (const std::string& key : kept) {
      if (OptHandle value = document.get(*fonts, key)) {
        document.setKey(own, key, *value);
      }
    }
    document.setKey(*resources, "/Font", own);
    return;
  }
  for (const std::string& key : unused) {
    document.removeKey(*fonts, key);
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
      std::optional<Bytes> data = document.streamData(stream);
      if (!data) {
        continue;
      }
      if (std::optional<Bytes> stripped = OptionalContentStripper::stripStream(*data)) {
        document.replaceStreamData(stream, *stripped);
      }
    }
  }
  if (trailer) {
    std::unordered_set<ObjectID, ObjectIDHash> visited;
    scrubObject(document, *trailer, visited);
  }
}

}  // namespace velkano
