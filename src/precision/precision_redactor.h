#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pdf/qpdf_document.h"

namespace velkano {

// Document-level steps of the Precision pass. Each works in place on an open document,
// never writes a file and never throws: missing or mistyped objects are skipped.
struct PrecisionRedactor {
  // One Form XObject as a page's /XObject dictionary names it (name without "/").
  struct FormRef {
    std::string name;
    ObjectHandle stream = 0;
    ObjectID id;
  };

  // Resource categories a /Resources dictionary keeps through the scrub.
  static const std::set<std::string, std::less<>>& resourceKeysKept();
  // /PageLabels and the old-style /Dests hold text of their own (label prefixes, names).
  static constexpr std::array<std::string_view, 14> catalogKeysRemoved{
      "/Metadata",   "/AcroForm", "/Names",      "/OCProperties",   "/Outlines",
      "/OpenAction", "/AA",       "/MarkInfo",   "/StructTreeRoot", "/PieceInfo",
      "/Collection", "/AF",       "/PageLabels", "/Dests"};
  // /Thumb is a picture of the page as it was before the redaction.
  static constexpr std::array<std::string_view, 6> pageKeysRemoved{"/Annots",    "/AA", "/Metadata",
                                                                   "/PieceInfo", "/AF", "/Thumb"};
  static constexpr std::array<std::string_view, 5> keysRemovedEverywhere{
      "/Metadata", "/PieceInfo", "/XFA", "/JS", "/JavaScript"};
  static constexpr std::array<std::string_view, 3> formCopyKeysDropped{"/Length", "/Filter",
                                                                       "/DecodeParms"};

  // Gives each listed page (0-based) what it shares with other pages as private objects
  // before anything is edited: its own /Resources (a copy of its own or of those it
  // inherits from the page tree) with its own category dictionaries, its
  // own copy of every content stream another page also draws, and its own copy of every
  // top-level Form XObject another page also names (in its own /Resources or in those it
  // inherits from the page tree).
  static void unshareForms(QPDFDocument& document, const std::vector<std::int64_t>& pages);

  // Removes the /Font entries of `resources` that no stream drawn with that dictionary
  // selects any more. `streams` are the streams drawn with it (a page's own content
  // streams, or a form stream); the forms it names that have no /Resources of their own
  // draw with it too and count as well. A dictionary other pages or forms also use keeps
  // every font they still select.
  static void pruneUnusedFonts(QPDFDocument& document,
                               OptHandle resources,
                               const std::vector<ObjectHandle>& streams);

  // Resource names (without "/") the streams select with Tf.
  static std::set<std::string> selectedFontNames(const QPDFDocument& document,
                                                 const std::vector<ObjectHandle>& streams);

  // Resource categories that content streams select from by name: fonts with Tf, marked-
  // content properties with BDC and DP.
  enum class Category { fonts, properties };
  static std::set<std::string> selectedNames(const QPDFDocument& document,
                                             const std::vector<ObjectHandle>& streams,
                                             Category category);
  // pruneUnusedFonts for any category, and limited to the keys (with "/") of `candidates`
  // when given.
  static void pruneUnselected(QPDFDocument& document,
                              ObjectHandle resources,
                              Category category,
                              const std::vector<ObjectHandle>& streams,
                              const std::set<std::string>* candidates);

  // Strips document-level containers, resource categories and optional-content sections.
  static void scrub(QPDFDocument& document, bool keepAnnotationsAndForms);

  static void pruneResourceCategories(QPDFDocument& document, ObjectHandle resources);

  // Removes keysRemovedEverywhere from every object reachable from `handle` that is not in
  // `visited` (updated). Uses an explicit work list, so deep chains cannot exhaust the stack.
  static void scrubObject(QPDFDocument& document,
                          ObjectHandle handle,
                          std::unordered_set<ObjectID, ObjectIDHash>& visited);
};

}  // namespace velkano
