/*
 * Checks the removal of optional content sections, first on token lists, then on a single stream,
 * and last on a whole document. Marked content of other kinds has to survive, and a stream without
 * such a section has to keep its bytes.
 */
#include "pdf/optional_content_stripper.h"

#include <gtest/gtest.h>

#include "pdf/content_tokenizer.h"
#include "pdf/qpdf_document.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

// The result is serialized with one token per line, which is why the expected strings hold
// newlines where the input had spaces.
std::string stripped(const std::string& data) {
  return ContentTokenizer::serialize(
      OptionalContentStripper::strip(ContentTokenizer::tokenize(data)));
}

TEST(OptionalContentStripperTest, Table) {
  // Nesting decides which EMC ends a section: in the third case the first EMC closes only /L2, so
  // "(still) Tj" goes too. A section left open runs to the end, an EMC with no opening stays, and
  // /OC with an inline dictionary is kept.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/OC /L1 BDC 0 0 m 10 10 l S EMC q", "q"},
      {"/OC /L1 BDC /Span <</ActualText (x)>> BDC (a) Tj EMC /P BMC (b) Tj EMC EMC Q", "Q"},
      {"/OC /L1 BDC /OC /L2 BDC (in) Tj EMC (still) Tj EMC (after) Tj", "(after)\nTj"},
      {"/Artifact BMC (a) Tj EMC", "/Artifact\nBMC\n(a)\nTj\nEMC"},
      {"/P <</MCID 3>> BDC (a) Tj EMC", "/P\n<<\n/MCID\n3\n>>\nBDC\n(a)\nTj\nEMC"},
      {"/OC <</Type /OCMD>> BDC x EMC", "/OC\n<<\n/Type\n/OCMD\n>>\nBDC\nx\nEMC"},
      {"q /OC /L1 BDC 0 0 m l S", "q"},
      {"/OC /A BDC a EMC b /OC /B BDC c EMC", "b"},
      {"EMC /OC /A BDC EMC", "EMC"},
  };
  for (const auto& [data, expected] : cases) {
    EXPECT_EQ(stripped(data), expected) << data;
  }
}

TEST(OptionalContentStripperTest, StripStream) {
  // No result means that nothing was removed, so the caller can leave the stream as it is, comment
  // included.
  EXPECT_FALSE(OptionalContentStripper::stripStream("q % comment\n1 0 0 1 0 0 cm Q"));
  auto result = OptionalContentStripper::stripStream("q\n/OC /L BDC (x) Tj EMC  % c\nQ");
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, "q\nQ");
}

// Every stream a page draws is stripped once; a page counts when any stream it draws lost a
// section, a form shared with an earlier page included.
TEST(OptionalContentStripperTest, StripDocument) {
  testing::PdfBuilder b;
  // The form is listed in the resources of pages 0 and 2, but only page 2 draws it.
  int form = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                         "/OC /L1 BDC 0 0 5 5 re f EMC 1 1 2 2 re f");
  const std::string withForm =
      "/XObject << /Fx " + testing::PdfBuilder::ref(form) + " >> /Properties << /L1 << >> >>";
  const std::string pdf =
      testing::buildSimpleDocument(b, {{"q /OC /L1 BDC (a) Tj EMC Q", "<< " + withForm + " >>"},
                                       {"(plain) Tj"},
                                       {"/Fx Do", "<< " + withForm + " >>"},
                                       {"/P <</MCID 0>> BDC (tagged) Tj EMC"}});
  testing::TempDir dir;
  QPDFDocument document(dir.write("in.pdf", pdf));
  // Page 0 counts for its own content. Page 2 has only "/Fx Do" there and counts through the form.
  EXPECT_EQ(OptionalContentStripper::stripDocument(document), (std::vector<std::int64_t>{0, 2}));
  EXPECT_EQ(document.streamData(document.pageContentStreams(*document.page(0))[0]), "q\nQ");
  EXPECT_EQ(document.streamData(document.pageFormXObjects(*document.page(2)).begin()->second),
            "1\n1\n2\n2\nre\nf");
  // The spaces are still there, which shows that the stream was not serialized again.
  EXPECT_EQ(document.streamData(document.pageContentStreams(*document.page(3))[0]),
            "/P <</MCID 0>> BDC (tagged) Tj EMC");
  // Nothing is left to strip.
  EXPECT_TRUE(OptionalContentStripper::stripDocument(document).empty());
}

}  // namespace
}  // namespace velkano
