/*
 * Builds the engine names as plain strings on each call: the qpdf part is asked from the loaded
 * library, the PDFium part comes from two macros without which the build stops. The combined names
 * are joined from qpdf() and pdfium(), so a change to the wording of either shows in them too.
 */
#include "pdf/engine_names.h"

#include <qpdf/qpdf-c.h>

#include <string_view>

#ifndef VELKANO_PDFIUM_PACKAGE
#error "VELKANO_PDFIUM_PACKAGE must name the pinned PDFium package"
#endif
#ifndef VELKANO_PDFIUM_SHA256
#error "VELKANO_PDFIUM_SHA256 must hold the digest of the pinned PDFium library"
#endif

namespace velkano {

namespace {
constexpr std::string_view kPdfiumPackage = VELKANO_PDFIUM_PACKAGE;
constexpr std::string_view kPdfiumDigest = VELKANO_PDFIUM_SHA256;
constexpr std::size_t kDigestPrefix = 12;
}  // namespace

std::string EngineNames::qpdf() {
  const char* version = qpdf_get_qpdf_version();
  return std::string("qpdf ") + (version != nullptr ? version : "unknown");
}

std::string EngineNames::pdfium() {
  std::string name = "PDFium ";
  name += kPdfiumPackage.empty() ? std::string_view("unknown package") : kPdfiumPackage;
  name += " sha256:";
  // A digest shorter than 12 characters is reported as unknown, because substr would return the
  // short piece without complaint.
  name += kPdfiumDigest.size() >= kDigestPrefix ? kPdfiumDigest.substr(0, kDigestPrefix)
                                                : std::string_view("unknown");
  return name;
}

std::string EngineNames::precisionPass() {
  return qpdf() + " + " + pdfium();
}

std::string EngineNames::strictPass() {
  return pdfium() + " + Velkano image-page builder on " + qpdf();
}

std::string EngineNames::preflight() {
  return pdfium() + " + " + qpdf();
}

std::string EngineNames::fileEngine() {
  return qpdf();
}

std::string EngineNames::subsetEngine() {
  return "Velkano TrueType/CFF subsetter";
}

}  // namespace velkano
