/*
 * Gives one page a text-free copy of a marked-content property list while another page goes on
 * using the shared dictionary. Each test opens a small PDF, calls copy() on the first page's
 * resources and checks the dictionaries. The first test also calls pruneOriginals() before and
 * after the content stream is rewritten, because an original may only go once the given streams no
 * longer name it.
 */
#include "precision/properties_copies.h"

#include <gtest/gtest.h>

#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::TempDir;

// Two pages naming one indirect /Properties dictionary: MC0 carries text, MC1 none.
std::string twoPagesSharingProperties() {
  PdfBuilder b;
  const int properties =
      b.add("<< /MC0 << /ActualText (Secret) /Alt (alt) /MCID 0 >> /MC1 << /MCID 1 >> >>");
  const std::string resources = "<< /Properties " + PdfBuilder::ref(properties) + " >>";
  return testing::buildSimpleDocument(
      b, {{"/Span /MC0 BDC EMC /Span /MC1 BDC EMC", resources}, {"/Span /MC0 BDC EMC", resources}});
}

TEST(PropertiesCopiesTest, CopyWithoutTextBesideTheOriginalOtherPagesKeepTheirs) {
  TempDir dir;
  QPDFDocument doc(dir.write("in.pdf", twoPagesSharingProperties()));
  const OptHandle resources = doc.get(*doc.page(0), "/Resources");
  PropertiesCopies copies(doc);
  EXPECT_EQ(copies.copy(resources, "MC1"), std::nullopt);  // nothing to leave out
  EXPECT_EQ(copies.copy(resources, "Missing"), std::nullopt);
  EXPECT_EQ(copies.copy(std::nullopt, "MC0"), std::nullopt);
  // Names go in without the slash that dictionary keys carry. MC0 holds text, so it gets a copy
  // with the suffix _1, and asking again must return that same name, not MC0_2.
  const std::optional<std::string> name = copies.copy(resources, "MC0");
  ASSERT_EQ(name, "MC0_1");
  EXPECT_EQ(copies.copy(resources, "MC0"), name) << "one copy per resources and name";

  // Fetched after copy(), which put a direct dictionary in the page's resources in place of the
  // shared reference.
  const ObjectHandle own = *doc.get(*resources, "/Properties");
  EXPECT_FALSE(doc.objectID(own).isIndirect()) << "the page got a /Properties of its own";
  const ObjectHandle copy = *doc.get(own, "/MC0_1");
  EXPECT_EQ(doc.keys(copy), (std::vector<std::string>{"/MCID"}));
  const ObjectHandle shared = *doc.get(*doc.get(*doc.page(1), "/Resources"), "/Properties");
  EXPECT_FALSE(doc.hasKey(shared, "/MC0_1"));
  EXPECT_TRUE(doc.hasKey(*doc.get(shared, "/MC0"), "/ActualText"));

  // The page still names MC0: the original stays until its streams name the copy.
  const std::vector<ObjectHandle> streams = doc.pageContentStreams(*doc.page(0));
  copies.pruneOriginals(resources, streams);
  EXPECT_TRUE(doc.hasKey(own, "/MC0"));
  doc.replaceStreamData(streams.front(), "/Span /MC0_1 BDC EMC /Span /MC1 BDC EMC");
  copies.pruneOriginals(resources, streams);
  EXPECT_EQ(doc.keys(*doc.get(*resources, "/Properties")),
            (std::vector<std::string>{"/MC0_1", "/MC1"}));
  EXPECT_TRUE(doc.hasKey(shared, "/MC0")) << "the other page keeps what it names";
}

TEST(PropertiesCopiesTest, NewNameAvoidsTakenKeysAndEscapesStayValid) {
  TempDir dir;
  QPDFDocument doc(dir.write(
      "in.pdf", testing::simpleDocument(
                    {{"/Span /A#20B BDC EMC",
                      "<< /Properties << /A#20B << /E (x) >> /A#20B_1 << /MCID 2 >> >> >>"}})));
  const OptHandle resources = doc.get(*doc.page(0), "/Resources");
  PropertiesCopies copies(doc);
  // In a PDF name #20 stands for a space. "/A B_1" is taken, so the suffix moves on to 2. The
  // returned name keeps the escape, while the dictionary key is the decoded form.
  EXPECT_EQ(copies.copy(resources, "A#20B"), "A#20B_2");
  EXPECT_TRUE(doc.hasKey(*doc.get(*resources, "/Properties"), "/A B_2"));
}

}  // namespace
}  // namespace velkano
