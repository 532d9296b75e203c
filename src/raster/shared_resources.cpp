#include "raster/shared_resources.h"

#include <optional>
#include <unordered_set>
#include <utility>

#include "pdf/content_tokenizer.h"

namespace velkano {

namespace {

// Page-tree depth walked upwards; deeper (or cyclic) chains stop there.
constexpr int kMaxTreeDepth = 256;

// Adds every name token of `data` (inside arrays too) to `names`.
void addNames(std::string_view data, std::set<std::string>& names) {
  std::vector<PDFToken> pending = ContentTokenizer::tokenizeFolded(data);
  while (!pending.empty()) {
    PDFToken token = std::move(pending.back());
    pending.pop_back();
    if (std::optional<std::string> key = token.lookupKey()) {
      names.insert(*key);
    } else if (const std::vector<PDFToken>* items = token.items()) {
      pending.insert(pending.end(), items->begin(), items->end());
    }
  }
}

// One resource dictionary: an indirect one by its object, a direct one by the object that
// holds it (qpdf hands out a new handle for a direct object at every lookup).
using DictionaryKey = std::pair<ObjectID, ObjectID>;

// The key of `node`'s own /Resources dictionary; absent when it has none.
std::optional<std::pair<ObjectHandle, DictionaryKey>> ownResources(const QPDFDocument& document,
                                                                   ObjectHandle node) {
  OptHandle resources = document.get(node, "/Resources");
  if (!resources || !document.isDictionary(*resources)) {
    return std::nullopt;
  }
  const ObjectID id = document.objectID(*resources);
  DictionaryKey key = id.isIndirect() ? DictionaryKey{ObjectID(), id}
                                      : DictionaryKey{document.objectID(node), ObjectID()};
  return std::make_pair(*resources, key);
}

// The resource dictionary a page draws with: its own, else the nearest ancestor's.
std::optional<std::pair<ObjectHandle, DictionaryKey>> effectiveResources(
    const QPDFDocument& document,
    ObjectHandle page) {
  OptHandle node = page;
  for (int depth = 0; node && depth < kMaxTreeDepth; ++depth) {
    if (auto found = ownResources(document, *node)) {
      return found;
    }
    node = document.get(*node, "/Parent");
  }
  return std::nullopt;
}

// Streams drawn with the resources of whoever draws `entry`: a stream (form or pattern)
// without /Resources, or the glyph procedures of a Type 3 font without /Resources.
std::vector<ObjectHandle> borrowingStreams(const QPDFDocument& document, ObjectHandle entry) {
  std::vector<ObjectHandle> streams;
  if (document.get(entry, "/Resources")) {
    return streams;
  }
  if (document.isStream(entry)) {
    streams.push_back(entry);
  } else if (OptHandle procs = document.get(entry, "/CharProcs")) {
    for (const std::string& key : document.keys(*procs)) {
      if (OptHandle proc = document.get(*procs, key); proc && document.isStream(*proc)) {
        streams.push_back(*proc);
      }
    }
  }
  return streams;
}

// A new direct dictionary with every entry of `resources`, where each category dictionary
// keeps only the names in `names`.
ObjectHandle prunedCopy(QPDFDocument& document,
                        ObjectHandle resources,
                        const std::set<std::string>& names) {
  ObjectHandle copy = document.newDictionary();
  for (const std::string& category : document.keys(resources)) {
    OptHandle value = document.get(resources, category);
    if (!value) {
      continue;
    }
    if (!document.isDictionary(*value)) {
      document.setKey(copy, category, *value);
      continue;
    }
    ObjectHandle kept = document.newDictionary();
    for (const std::string& key : document.keys(*value)) {
      if (names.count(key) > 0) {
        if (OptHandle entry = document.get(*value, key)) {
          document.setKey(kept, key, *entry);
        }
      }
    }
    document.setKey(copy, category, kept);
  }
  return copy;
}

}  // namespace

std::optional<std::set<std::string>> SharedResources::usedNames(
    const QPDFDocument& document,
    ObjectHandle resources,
    const std::vector<ObjectHandle>& streams) {
  std::set<std::string> names;
  std::unordered_set<ObjectID, ObjectIDHash> scanned;
  std::vector<ObjectHandle> pending(streams.rbegin(), streams.rend());
  while (true) {
    while (!pending.empty()) {
      ObjectHandle stream = pending.back();
      pending.pop_back();
      if (!scanned.insert(document.objectID(stream)).second) {
        continue;
      }
      std::optional<Bytes> data = document.streamData(stream);
      if (!data) {
        return std::nullopt;
      }
      addNames(*data, names);
    }
    // Entries now named may draw with these resources themselves.
    for (const std::string& category : document.keys(resources)) {
      OptHandle dictionary = document.get(resources, category);
      if (!dictionary || !document.isDictionary(*dictionary)) {
        continue;
      }
      for (const std::string& key : document.keys(*dictionary)) {
        OptHandle entry = names.count(key) > 0 ? document.get(*dictionary, key) : std::nullopt;
        if (!entry) {
          continue;
        }
        for (ObjectHandle stream : borrowingStreams(document, *entry)) {
          if (scanned.count(document.objectID(stream)) == 0) {
            pending.push_back(stream);
          }
        }
      }
    }
    if (pending.empty()) {
      return names;
    }
  }
}

void SharedResources::release(QPDFDocument& document, const std::set<std::int64_t>& targetPages) {
  std::set<DictionaryKey> targetDictionaries;
  for (std::int64_t index : targetPages) {
    if (OptHandle page = document.page(index)) {
      if (auto resources = effectiveResources(document, *page)) {
        targetDictionaries.insert(resources->second);
      }
    }
  }
  if (targetDictionaries.empty()) {
    return;
  }
  const std::int64_t count = document.pageCount();
  for (std::int64_t index = 0; index < count; ++index) {
    OptHandle page = targetPages.count(index) > 0 ? std::nullopt : document.page(index);
    auto resources = page ? effectiveResources(document, *page) : std::nullopt;
    if (!resources || targetDictionaries.count(resources->second) == 0) {
      continue;
    }
    std::optional<std::set<std::string>> names =
        usedNames(document, resources->first, document.pageContentStreams(*page));
    if (names) {
      document.setKey(*page, "/Resources", prunedCopy(document, resources->first, *names));
    } else {
      // Unreadable content: the page keeps what it had, as its own entry.
      document.setKey(*page, "/Resources", resources->first);
    }
  }
  // Every page that inherited such a dictionary now has its own: the tree nodes let it go.
  for (std::int64_t index : targetPages) {
    OptHandle node = document.page(index);
    for (int depth = 0; node && depth < kMaxTreeDepth; ++depth) {
      auto resources = ownResources(document, *node);
      if (resources && targetDictionaries.count(resources->second) > 0) {
        document.removeKey(*node, "/Resources");
      }
      node = document.get(*node, "/Parent");
    }
  }
}

}  // namespace velkano
