#pragma once

#include <string>

namespace velkano {

// The names of the PDF engines this build really uses, as they are reported in verification
// records. qpdf answers its version at run time; the PDFium binary carries no version, so it
// is named by the pinned package it came from and the start of its SHA-256 digest.
struct EngineNames {
  // "qpdf <version reported by the loaded library>".
  static std::string qpdf();
  // "PDFium <package> sha256:<first 12 hex digits of the library's digest>".
  static std::string pdfium();
  // The engines of a Precision pass: "<qpdf> + <pdfium>".
  static std::string precisionPass();
  // The engines of a Strict pass: PDFium renders, our own image-page builder writes the
  // pages through qpdf.
  static std::string strictPass();
  // The engines of the input check that decides a refusal: "<pdfium> + <qpdf>".
  static std::string preflight();
  // The engine that reads and writes PDF objects: the same as qpdf().
  static std::string fileEngine();
  // Our own TrueType and CFF subsetter.
  static std::string subsetEngine();
};

}  // namespace velkano
