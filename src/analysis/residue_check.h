#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdf/qpdf_document.h"

namespace velkano {

// One place of a written file where a search term still stands. Never holds the term.
struct ResidueHit {
  std::string object;      // "12 0" (the indirect object holding the place), "trailer"
  std::string place;       // "string", "name", "stream", "marked_content", "drawn_text"
  std::int64_t page = -1;  // 0-based page whose drawn content holds it; -1 elsewhere
  // The place is reached only through a container an export may keep at the user's request:
  // a page's annotations, the interactive form, the document information or the XMP metadata.
  bool keptContainer = false;
  friend bool operator==(const ResidueHit&, const ResidueHit&) = default;
};

struct ResidueResult {
  bool opened = false;  // qpdf could read the file
  std::int64_t objectsSearched = 0;
  std::vector<ResidueHit> hits;  // in the order found, at most one per object and place

  // Pages whose drawn content still spells one of their terms.
  std::set<std::int64_t> drawnPages() const;
  // A hit that rasterizing pages cannot remove (outside every page's drawn content).
  bool hasDocumentHit() const;
  bool clean() const { return opened && hits.empty(); }
  // The result without the places in kept containers: with the keep option the user accepted
  // those, and the record counts them as container leaks instead.
  ResidueResult withoutKeptContainers() const;
};

// Searches a written file for the terms of a run in every place a term can hide: each text
// string and name of every reachable object (keys included; a string without a byte-order
// mark read as UTF-16BE too), every decoded stream that is not image data (its bytes as
// text, with names' "#xx" escapes decoded, as UTF-16BE at either alignment, and each
// hexadecimal string's bytes as a string), and the text each content stream spells through
// its fonts. The drawn
// content of a page (its content streams and the forms, tiling patterns and Type 3 glyph
// procedures it reaches) is searched for that page's terms only; the drawn content of pages
// without terms is page text the run keeps and is not searched. Everything else is searched
// for every term.
struct ResidueCheck {
  using PageTerms = std::map<std::int64_t, std::vector<std::string>>;
  // What a stream is to the page that draws it.
  enum class DrawnKind { content, form, pattern, type3Procedure };

  static ResidueResult search(const std::filesystem::path& file, const PageTerms& pageTerms);
  static ResidueResult search(const QPDFDocument& document, const PageTerms& pageTerms);

  // The tiling patterns and Type 3 glyph procedures among what `page` draws whose text (as
  // their fonts spell it, or in marked content) holds one of `terms`, by kind. The Precision
  // editor does not edit either, so a page with one needs Strict.
  static std::set<DrawnKind> kindsSpellingTerms(const QPDFDocument& document,
                                                ObjectHandle page,
                                                const std::vector<std::string>& terms);

  // Whether one stream drawn as a tiling pattern's cell or a Type 3 glyph procedure spells
  // one of `terms`, as kindsSpellingTerms judges it: the text its fonts (from `resources`)
  // spell, or a string of it no font draws (a marked-content property).
  static bool streamSpellsTerms(const QPDFDocument& document,
                                ObjectHandle stream,
                                OptHandle resources,
                                const std::vector<std::string>& terms);

  // Whether decoded text holds one of `terms` (the matcher every check of terms uses).
  static bool holdsTerm(std::string_view text, const std::vector<std::string>& terms);
  // The text a PDF string stands for (a text string read, see readPDFTextString).
  static std::string stringText(std::string_view bytes);
};

}  // namespace velkano
