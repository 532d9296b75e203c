#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "pdf/qpdf_document.h"

namespace velkano {

// Resource dictionaries a target page shares with other pages (one dictionary object named by
// several pages, or one inherited from the page tree). Once the target pages are images,
// such a dictionary would still carry what only the target pages drew (their scans, their
// forms with the removed text) into the output through the other pages.
struct SharedResources {
  // Every other page that uses a dictionary a target page used gets its own copy holding
  // only the entries its streams name; page-tree nodes lose such a dictionary. Pages draw
  // exactly as before. A page whose streams cannot all be read keeps the dictionary.
  static void release(QPDFDocument& document, const std::set<std::int64_t>& targetPages);

  // Every name the streams use (as resource keys, "/" and escapes decoded), including
  // those of forms, patterns and Type 3 glyphs of `resources` that have no resources of
  // their own and so draw with it; absent when a stream cannot be read.
  static std::optional<std::set<std::string>> usedNames(const QPDFDocument& document,
                                                        ObjectHandle resources,
                                                        const std::vector<ObjectHandle>& streams);
};

}  // namespace velkano
