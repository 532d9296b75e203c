/*
 * Builds a one-page PDF in memory as a chain of numbered objects. Each add returns the number that
 * later bodies refer to, so an object is created before the ones that use it; the page is the
 * exception, with its number reserved early and its body set once its parts exist.
 */
#include "support/form_pages.h"

#include "support/pdf_builder.h"

namespace velkano::testing {

std::string formDocument() {
  PdfBuilder b;
  const int font =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const int content =
      b.addStream("", "BT /F1 14 Tf 72 720 Td (Claim form with a field and a note) Tj ET");
  // The widget names its page in /P and the page lists the widget in /Annots, so the page needs a
  // number before either body can be written.
  const int page = b.reserve();
  const int field =
      b.add(std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /T (account) /V (") +
            kFormFieldValue + ") /DA (/Helv 12 Tf 0 0 0 rg) /Rect [72 640 360 664] /F 4 /P " +
            PdfBuilder::ref(page) + " /MK << /BC [0 0 0] /BG [0.95 0.95 1] >> >>");
  const int note =
      b.add(std::string("<< /Type /Annot /Subtype /FreeText /Contents (") + kFormNoteText +
            ") /DA (/Helv 12 Tf 1 0 0 rg) /Rect [72 560 360 590] /F 4 >>");
  const int pages = b.add("<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 >>");
  b.set(page, "<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
                  " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + PdfBuilder::ref(font) +
                  " >> >> /Contents " + PdfBuilder::ref(content) + " /Annots [" +
                  PdfBuilder::ref(field) + " " + PdfBuilder::ref(note) + "] >>");
  // The same object is listed here and in the page's /Annots: one dictionary serves as form field
  // and widget.
  const int form = b.add("<< /Fields [" + PdfBuilder::ref(field) +
                         "] /NeedAppearances true /DR << /Font << /Helv " + PdfBuilder::ref(font) +
                         " >> >> /DA (/Helv 12 Tf 0 g) >>");
  const int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " /AcroForm " +
                            PdfBuilder::ref(form) + " >>");
  return b.build(catalog);
}

}  // namespace velkano::testing
