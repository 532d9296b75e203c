#include "precision/precision_redactor.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace velkano {

namespace {

using IDSet = std::unordered_set<ObjectID, ObjectIDHash>;

bool isDroppedFromCopy(std::string_view key) {
  const auto& dropped = PrecisionRedactor::formCopyKeysDropped;
  return std::find(dropped.begin(), dropped.end(), key) != dropped.end();
}

// A new direct dictionary holding the entries of `source` (values shared).
ObjectHandle shallowDictionaryCopy(QPDFDocument& doc, ObjectHandle source) {
  ObjectHandle copy = doc.newDictionary();
  for (const std::string& key : doc.keys(source)) {
    if (OptHandle value = doc.get(source, key)) {
      doc.setKey(copy, key, *value);
    }
  }
  return copy;
}

// A new /Resources dictionary: every entry carried over, category dictionaries replaced by
// new dictionaries with the same entries, so the copy can be pruned on its own.
ObjectHandle resourcesCopy(QPDFDocument& doc, ObjectHandle resources) {
  ObjectHandle copy = doc.newDictionary();
  for (const std::string& key : doc.keys(resources)) {
    OptHandle value = doc.get(resources, key);
    if (!value) {
      continue;
    }
    doc.setKey(copy, key, doc.isDictionary(*value) ? shallowDictionaryCopy(doc, *value) : *value);
  }
  return copy;
}

// A new unfiltered stream with the decoded data of `source` (empty when unreadable) and its
// dictionary minus the filter and length keys; a /Resources dictionary gets its own copy.
ObjectHandle streamCopy(QPDFDocument& doc, ObjectHandle source) {
  Bytes data = doc.streamData(source).value_or(Bytes{});
  ObjectHandle copy = doc.newStream(data);
  for (const std::string& key : doc.keys(source)) {
    if (isDroppedFromCopy(key)) {
      continue;
    }
    OptHandle value = doc.get(source, key);
    if (!value) {
      continue;
    }
    if (key == "/Resources" && doc.isDictionary(*value)) {
      doc.setKey(copy, key, resourcesCopy(doc, *value));
    } else {
      doc.setKey(copy, key, *value);
    }
  }
  return copy;
}

struct ShareSurvey {
  std::vector<std::vector<PrecisionRedactor::FormRef>> formsByPage;
  std::unordered_map<ObjectID, std::set<std::int64_t>, ObjectIDHash> pagesByForm;
  std::unordered_map<ObjectID, std::set<std::int64_t>, ObjectIDHash> pagesByContent;
};

ShareSurvey surveyPages(const QPDFDocument& doc) {
  ShareSurvey survey;
  std::int64_t count = doc.pageCount();
  survey.formsByPage.resize(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    OptHandle page = doc.page(i);
    if (!page) {
      continue;
    }
    // A page that inherits its resources names the forms of the page tree's dictionary as
    // much as one that holds them itself.
    for (const auto& [name, stream] : doc.formXObjects(doc.getInherited(*page, "/Resources"))) {
      ObjectID id = doc.objectID(stream);
      survey.formsByPage[static_cast<std::size_t>(i)].push_back({name, stream, id});
      survey.pagesByForm[id].insert(i);
    }
    for (ObjectHandle stream : doc.pageContentStreams(*page)) {
      survey.pagesByContent[doc.objectID(stream)].insert(i);
    }
  }
  return survey;
}

// Replaces the page's content streams that other pages also draw by private copies. The
// /Contents array is rebuilt rather than changed, since it may be shared too.
void unshareContent(QPDFDocument& doc, ObjectHandle page, const ShareSurvey& survey) {
  auto shared = [&](ObjectHandle stream) {
    auto it = survey.pagesByContent.find(doc.objectID(stream));
    return it != survey.pagesByContent.end() && it->second.size() >= 2;
  };
  OptHandle contents = doc.get(page, "/Contents");
  if (!contents) {
    return;
  }
  if (doc.isStream(*contents)) {
    if (shared(*contents)) {
      doc.setKey(page, "/Contents", streamCopy(doc, *contents));
    }
    return;
  }
  if (!doc.isArray(*contents)) {
    return;
  }
  std::int64_t n = doc.arrayCount(*contents);
  bool any = false;
  ObjectHandle rebuilt = doc.newArray();
  for (std::int64_t i = 0; i < n; ++i) {
    OptHandle item = doc.arrayItem(*contents, i);
    if (!item) {
      continue;
    }
    if (doc.isStream(*item) && shared(*item)) {
      doc.appendItem(streamCopy(doc, *item), rebuilt);
      any = true;
    } else {
      doc.appendItem(*item, rebuilt);
    }
  }
  if (any) {
    doc.setKey(page, "/Contents", rebuilt);
  }
}

}  // namespace

const std::set<std::string, std::less<>>& PrecisionRedactor::resourceKeysKept() {
  static const std::set<std::string, std::less<>> keys{"/Font",       "/XObject", "/ExtGState",
                                                       "/ColorSpace", "/Pattern", "/Shading",
                                                       "/Properties", "/ProcSet"};
  return keys;
}

void PrecisionRedactor::unshareForms(QPDFDocument& document,
                                     const std::vector<std::int64_t>& pages) {
  ShareSurvey survey = surveyPages(document);
  std::set<std::int64_t> done;
  for (std::int64_t index : pages) {
    if (!done.insert(index).second) {
      continue;
    }
    OptHandle page = document.page(index);
    if (!page || static_cast<std::size_t>(index) >= survey.formsByPage.size()) {
      continue;
    }
    unshareContent(document, *page, survey);
    // Resources inherited from the page tree (as groff writes every page) are shared with
    // every page below that node: the page gets its own like any other.
    OptHandle resources = document.getInherited(*page, "/Resources");
    if (!resources || !document.isDictionary(*resources)) {
      continue;
    }
    // Private /Resources first: repointing an /XObject entry of a dictionary other pages
    // share would hand them this page's copy.
    ObjectHandle own = resourcesCopy(document, *resources);
    document.setKey(*page, "/Resources", own);
    OptHandle xobjects = document.get(own, "/XObject");
    if (!xobjects || !document.isDictionary(*xobjects)) {
      continue;
    }
    for (const FormRef& form : survey.formsByPage[static_cast<std::size_t>(index)]) {
      auto it = survey.pagesByForm.find(form.id);
      if (it == survey.pagesByForm.end() || it->second.size() < 2) {
        continue;
      }
      document.setKey(*xobjects, "/" + form.name, streamCopy(document, form.stream));
    }
  }
}

void PrecisionRedactor::pruneResourceCategories(QPDFDocument& document, ObjectHandle resources) {
  if (!document.isDictionary(resources)) {
    return;
  }
  const auto& kept = resourceKeysKept();
  for (const std::string& key : document.keys(resources)) {
    if (kept.find(key) == kept.end()) {
      document.removeKey(resources, key);
    }
  }
}

void PrecisionRedactor::scrubObject(QPDFDocument& document,
                                    ObjectHandle handle,
                                    std::unordered_set<ObjectID, ObjectIDHash>& visited) {
  std::vector<ObjectHandle> pending{handle};
  while (!pending.empty()) {
    ObjectHandle current = pending.back();
    pending.pop_back();
    if (!visited.insert(document.objectID(current)).second) {
      continue;
    }
    if (document.isStream(current) || document.isDictionary(current)) {
      OptHandle dict = document.dictionary(current);
      if (!dict) {
        continue;
      }
      for (std::string_view key : keysRemovedEverywhere) {
        document.removeKey(*dict, key);
      }
      std::vector<std::string> keys = document.keys(*dict);
      for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        if (OptHandle value = document.get(*dict, *it)) {
          pending.push_back(*value);
        }
      }
    } else if (document.isArray(current)) {
      for (std::int64_t i = document.arrayCount(current) - 1; i >= 0; --i) {
        if (OptHandle item = document.arrayItem(current, i)) {
          pending.push_back(*item);
        }
      }
    }
  }
}

}  // namespace velkano
