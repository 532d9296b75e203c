#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/page_geometry.h"
#include "pdf/qpdf_document.h"

namespace velkano {

// Turns a page of an open document into a page that shows one image over its media box,
// in place: the page object keeps its place in the page tree and everything that refers to
// it, but nothing of its old content, resources or attachments.
struct ImagePageBuilder {
  // Page keys that stay as stored, so the page's geometry is unchanged.
  static constexpr std::array<std::string_view, 6> kKeptPageKeys{
      "/Type", "/Parent", "/MediaBox", "/CropBox", "/Rotate", "/UserUnit"};

  // "q W 0 0 H X Y cm /Im0 Do Q" for the media box (X, Y its lower-left corner).
  static std::string contentFor(const Rect& media);

  // Drops every other key of the page and gives it a new content stream that draws `image`
  // (a handle of `document`) as /Im0 over the media box, and resources holding only that.
  // The old content streams are left as they are: another page may draw them too.
  static void rebuild(QPDFDocument& document,
                      ObjectHandle page,
                      ObjectHandle image,
                      const PageGeometry& geometry);

  // The images an ImageSpool file lists, in order; empty when the list is missing.
  static std::vector<ObjectHandle> spooledImages(const QPDFDocument& spool);
};

}  // namespace velkano
