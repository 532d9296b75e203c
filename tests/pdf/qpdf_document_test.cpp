/*
 * Builds small PDFs in a temporary folder, opens them through QPDFDocument and checks opening,
 * lookups, edits and writing. Lookups pass handles from the document back into it, and a wrong
 * kind, key or index is expected to give an absent, empty or false answer, not an exception. Many
 * tests share objectsDocument() and rely on its object numbers and page keys, so a change there
 * reaches all of them. The write tests reopen the output or search its bytes. Two of them switch
 * on failing closes in TempFile and have to switch them off again, because the switch is static
 * and outlives the test.
 */
#include "pdf/qpdf_document.h"

#include <gtest/gtest.h>

#include "platform/temp_file.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::PdfBuilder;
using testing::TempDir;

// The name defaults to in.pdf, so a test that needs two inputs in one folder has to pass a second
// name. The returned path goes straight into the QPDFDocument constructor.
std::filesystem::path writeDoc(const TempDir& dir,
                               const std::string& bytes,
                               const std::string& name = "in.pdf") {
  return dir.write(name, bytes);
}

TEST(QPDFDocumentTest, MissingFileThrowsOpenFailedWithCode) {
  TempDir dir;
  try {
    QPDFDocument doc(dir.path() / "nope.pdf");
    FAIL() << "expected a throw";
  } catch (const QPDFError& e) {
    EXPECT_EQ(e.kind(), QPDFError::Kind::openFailed);
    // rfind with start position 0 can match only at the front, so a result of 0 means the text
    // begins with this prefix.
    EXPECT_EQ(std::string(e.what()).rfind("qpdf could not open the PDF: code 2: ", 0), 0u)
        << e.what();
    // The message has to go on after its code: a bare "code 2: " without any detail would fail
    // here.
    EXPECT_GT(e.message().size(), std::string("code 2: ").size());
  }
}

TEST(QPDFDocumentTest, NotAPdfThrows) {
  TempDir dir;
  auto path = dir.write("junk.pdf", "this is not a pdf at all");
  // The braces matter: QPDFDocument(path) as a statement would declare a new variable called path
  // instead of opening the file.
  EXPECT_THROW(QPDFDocument{path}, QPDFError);
}

// The baseline for the repair test below: an intact file gives no warnings and counts as not
// repaired, and without encryption the extract permission is granted.
TEST(QPDFDocumentTest, CleanFileHasNoWarnings) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, testing::textDocument({"Hello"})));
  EXPECT_TRUE(doc.warningMessages().empty());
  EXPECT_FALSE(doc.wasRepaired());
  EXPECT_EQ(doc.pageCount(), 1);
  EXPECT_FALSE(doc.isEncrypted());
  EXPECT_TRUE(doc.allowsExtractAll());
  ASSERT_TRUE(doc.root());
  ASSERT_TRUE(doc.trailer());
}

// Damage to the cross-reference table is not an open failure. The document still finds its page,
// and the repair shows only in the warnings and in wasRepaired().
TEST(QPDFDocumentTest, DamagedXrefOpensRepaired) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, testing::damageXref(testing::textDocument({"Hello"}))));
  EXPECT_FALSE(doc.warningMessages().empty());
  EXPECT_TRUE(doc.wasRepaired());
  EXPECT_EQ(doc.pageCount(), 1);
}

// Indexes start at 0, so a one-page document has page 0 only. Both -1 and 1, the page count
// itself, give an absent result.
TEST(QPDFDocumentTest, PageIndexBounds) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, testing::textDocument({"a"})));
  EXPECT_FALSE(doc.page(-1));
  EXPECT_TRUE(doc.page(0));
  EXPECT_FALSE(doc.page(1));
}

// A page with every interesting object kind on it.
std::string objectsDocument() {
  PdfBuilder b;
  // Objects are numbered from 1 in the order they are added or reserved. Tests below name 1 and 2
  // (the content streams) and 4 (the inner form), so a new object belongs after these.
  int c1 = b.addStream("", "q Q");
  int c2 = b.addStream("", "0 0 m");
  int image = b.addStream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
      "/ColorSpace /DeviceGray",
      "\x80");
  int inner = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
  // Reserved before it is filled because its own resources refer back to it under /Self. That
  // makes a cycle which a walk over nested forms has to survive.
  int formA = b.reserve();
  b.setStream(formA,
              "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /In " +
                  PdfBuilder::ref(inner) + " /Self " + PdfBuilder::ref(formA) + " >> >>",
              "/In Do");
  int formB = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
  // The page needs its parent's number for /Parent and the parent needs the page's for /Kids, so
  // one of the two has to be reserved first.
  int pages = b.reserve();
  // The null between the two content streams tests skipping, /A and /A2 name one form twice, and
  // /Arr mixes a name in among numbers. In the name, #e9 is the PDF escape for byte 0xE9; in the
  // string, \000 is the octal escape for a zero byte.
  int page = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) + " /Contents [" +
                   PdfBuilder::ref(c1) + " null " + PdfBuilder::ref(c2) +
                   "] /Resources << /XObject << /Im " + PdfBuilder::ref(image) + " /A " +
                   PdfBuilder::ref(formA) + " /B " + PdfBuilder::ref(formB) + " /A2 " +
                   PdfBuilder::ref(formA) +
                   " >> >> /Arr [1 2.5 3 4 /N 6] /Name /Caf#e9 /Str (a\\000b) /T true >>");
  // /MediaBox and /Rotate stand only on the page tree node, so a page can get them only by
  // inheritance.
  b.set(pages, "<< /Type /Pages /Kids [" + PdfBuilder::ref(page) +
                   "] /Count 1 /MediaBox [0 0 200 300] /Rotate 90 >>");
  int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>");
  return b.build(catalog);
}

// Each accessor is asked about an object of the wrong kind. Callers can therefore chain lookups
// over malformed files and test the result, without checking the kind first.
TEST(QPDFDocumentTest, AccessorsAnswerAbsentForWrongKinds) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, objectsDocument()));
  ObjectHandle page = *doc.page(0);
  ObjectHandle arr = *doc.get(page, "/Arr");
  EXPECT_TRUE(doc.isArray(arr));
  EXPECT_FALSE(doc.hasKey(arr, "/Type"));
  EXPECT_EQ(doc.arrayCount(page), 0);
  EXPECT_EQ(doc.arrayCount(arr), 6);
  EXPECT_FALSE(doc.arrayItem(arr, -1));
  // Six items have the indexes 0 to 5, so 6 is the first one past the end.
  EXPECT_FALSE(doc.arrayItem(arr, 6));
  EXPECT_FALSE(doc.get(page, "/Missing"));
  EXPECT_FALSE(doc.number(page));
  EXPECT_FALSE(doc.name(arr));
  // The name /N at index 4 is left out rather than read as zero or ending the list: six items give
  // five numbers, with 6 directly after 4.
  EXPECT_EQ(arrayNumbers(0, 6, doc, arr), (std::vector<double>{1, 2.5, 3, 4, 6}));
  EXPECT_EQ(arrayNumbers(0, 2, doc, arr), (std::vector<double>{1, 2.5}));
  EXPECT_TRUE(doc.boolValue(*doc.get(page, "/T")));
  EXPECT_FALSE(doc.boolValue(arr));
  // The explicit length 3 is needed because a string built from the bare literal would stop at the
  // zero byte and hold only "a".
  EXPECT_EQ(doc.stringBytes(*doc.get(page, "/Str")), std::string("a\0b", 3));
}

TEST(QPDFDocumentTest, NamesKeepSlashAndRawBytes) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, objectsDocument()));
  ObjectHandle page = *doc.page(0);
  EXPECT_EQ(doc.name(*doc.get(page, "/Type")), "/Page");
  // The name comes back with #e9 already turned into the single byte 0xE9, not converted to UTF-8.
  // Text that goes on to a UTF-8 consumer needs its own conversion.
  EXPECT_EQ(doc.name(*doc.get(page, "/Name")), std::string("/Caf\xE9"));
  std::vector<std::string> keys = doc.keys(page);
  EXPECT_NE(std::find(keys.begin(), keys.end(), "/Contents"), keys.end());
  EXPECT_TRUE(doc.keys(*doc.get(page, "/Arr")).empty());
}

// A stream is not reported as a dictionary, yet key lookups on its handle reach the dictionary it
// carries. Code that branches on isDictionary() therefore has to treat streams separately.
TEST(QPDFDocumentTest, StreamAnswersForItsDictionary) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, objectsDocument()));
  auto forms = doc.pageFormXObjects(*doc.page(0));
  ObjectHandle form = forms.at("B");
  EXPECT_TRUE(doc.isStream(form));
  EXPECT_FALSE(doc.isDictionary(form));
  EXPECT_TRUE(doc.hasKey(form, "/Subtype"));
  EXPECT_EQ(doc.name(*doc.get(form, "/Subtype")), "/Form");
  ASSERT_TRUE(doc.dictionary(form));
  EXPECT_TRUE(doc.isDictionary(*doc.dictionary(form)));
}

// /Contents has three entries, stream, null, stream. The null is dropped and the order of the
// others is kept, which matters because content streams are drawn in sequence.
TEST(QPDFDocumentTest, ContentsArraySkipsNonStreams) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, objectsDocument()));
  auto streams = doc.pageContentStreams(*doc.page(0));
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(doc.streamData(streams[0]), "q Q");
  EXPECT_EQ(doc.streamData(streams[1]), "0 0 m");
}

// /Im is left out for its /Image subtype. /A and /A2 both stay although they name one object,
// since the result goes by name; the nested /In is not listed because only the page's own
// resources are read.
TEST(QPDFDocumentTest, PageFormsSkipImagesAndDropSlash) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, objectsDocument()));
  auto forms = doc.pageFormXObjects(*doc.page(0));
  std::vector<std::string> names;
  for (auto& [k, v] : forms) {
    names.push_back(k);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A", "A2", "B"}));
}

// Handles are compared through their object IDs. Repeats are recognised by object and not by name,
// so /Self inside /A ends the descent instead of recursing without end. The image, object 3, does
// not appear at all.
TEST(QPDFDocumentTest, ContentStreamsWithFormsVisitsEachOnceDepthFirst) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, objectsDocument()));
  ObjectHandle page = *doc.page(0);
  auto all = doc.contentStreamsWithForms(page);
  auto forms = doc.pageFormXObjects(page);
  std::vector<ObjectID> ids;
  for (ObjectHandle h : all) {
    ids.push_back(doc.objectID(h));
  }
  // c1, c2, then /A with its nested /In right after it, then /B; /A2 and /Self are repeats.
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_EQ(ids[0], ObjectID::indirect(1, 0));
  EXPECT_EQ(ids[1], ObjectID::indirect(2, 0));
  EXPECT_EQ(ids[2], doc.objectID(forms.at("A")));
  EXPECT_EQ(ids[3], ObjectID::indirect(4, 0));  // the inner form
  EXPECT_EQ(ids[4], doc.objectID(forms.at("B")));
}

// Groff's layout: the forms are named by the page tree's resources, which the page inherits.
TEST(QPDFDocumentTest, ContentStreamsWithFormsReachTheFormsOfInheritedResources) {
  TempDir dir;
  PdfBuilder b;
  const int inner = b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "0 0 m");
  const int form =
      b.addStream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /In " +
                      PdfBuilder::ref(inner) + " >> >>",
                  "/In Do");
  const int content = b.addStream("", "/Fm Do");
  const int pages = b.reserve();
  const int page = b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) +
                         " /MediaBox [0 0 9 9] /Contents " + PdfBuilder::ref(content) + " >>");
  b.set(pages, "<< /Type /Pages /Kids [" + PdfBuilder::ref(page) +
                   "] /Count 1 /Resources << /XObject << /Fm " + PdfBuilder::ref(form) +
                   " >> >> >>");
  QPDFDocument doc(
      writeDoc(dir, b.build(b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>"))));
  std::vector<ObjectID> ids;
  for (ObjectHandle h : doc.contentStreamsWithForms(*doc.page(0))) {
    ids.push_back(doc.objectID(h));
  }
  // The expected order is page content, outer form, nested form. The nested form was added first
  // and has the lowest number, so sorting by object number would not pass.
  EXPECT_EQ(ids, (std::vector<ObjectID>{ObjectID::indirect(content, 0), ObjectID::indirect(form, 0),
                                        ObjectID::indirect(inner, 0)}));
  EXPECT_TRUE(doc.pageFormXObjects(*doc.page(0)).empty());  // its own resources only
  // Given the inherited resources explicitly, the same kind of lookup finds /Fm. The nested /In is
  // not counted, as this call does not descend.
  EXPECT_EQ(doc.formXObjects(doc.getInherited(*doc.page(0), "/Resources")).size(), 1u);
}

TEST(QPDFDocumentTest, InheritedAttributesFollowParents) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, objectsDocument()));
  ObjectHandle page = *doc.page(0);
  // Shows that the page has no box of its own; otherwise the inherited lookup below could succeed
  // without climbing to the parent.
  EXPECT_FALSE(doc.get(page, "/MediaBox"));
  auto media = doc.getInherited(page, "/MediaBox");
  ASSERT_TRUE(media);
  EXPECT_EQ(arrayNumbers(0, 4, doc, *media), (std::vector<double>{0, 0, 200, 300}));
  EXPECT_EQ(doc.number(*doc.getInherited(page, "/Rotate")), 90);
  // No node in the chain has /CropBox, so the climb ends at the top node, which has no /Parent,
  // with an absent result.
  EXPECT_FALSE(doc.getInherited(page, "/CropBox"));
}

// Parent chains that loop: the page to itself, and two nodes pointing at each other.
TEST(QPDFDocumentTest, InheritedLookupEndsAtParentCycles) {
  struct Case {
    std::string name;
    std::string chain;  // extra objects and the page's /Parent
  };
  // Variant 0 makes the page its own parent. Variant 1 sends the page to n1, which points to n2,
  // which points back to n1, so the loop does not include the starting page.
  for (int variant = 0; variant < 2; ++variant) {
    PdfBuilder b;
    int content = b.addStream("", "");
    int pages = b.reserve();
    int page = b.reserve();
    int n1 = b.reserve();
    int n2 = b.reserve();
    std::string parent = variant == 0 ? PdfBuilder::ref(page) : PdfBuilder::ref(n1);
    b.set(page,
          "<< /Type /Page /Parent " + parent + " /Contents " + PdfBuilder::ref(content) + " >>");
    b.set(n1, "<< /Parent " + PdfBuilder::ref(n2) + " >>");
    b.set(n2, "<< /Parent " + PdfBuilder::ref(n1) + " >>");
    b.set(pages, "<< /Type /Pages /Kids [" + PdfBuilder::ref(page) +
                     "] /Count 1 /MediaBox [0 0 10 10] >>");
    int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>");
    TempDir dir;
    QPDFDocument doc(writeDoc(dir, b.build(catalog)));
    // qpdf's own page walk may rewrite /Parent of page objects; test on the raw objects.
    auto root = doc.root();
    ObjectHandle pageHandle = *doc.arrayItem(*doc.get(*doc.get(*root, "/Pages"), "/Kids"), 0);
    if (variant == 0) {
      // Sets the self-reference again through the handle, so the loop exists whatever opening the
      // file did to /Parent.
      doc.setKey(pageHandle, "/Parent", pageHandle);
    } else {
      ObjectHandle node1 = *doc.get(pageHandle, "/Parent");
      // The /Pages node has no /Parent, so this also fails if the page no longer leads into the
      // loop of n1 and n2.
      ASSERT_TRUE(doc.get(node1, "/Parent"));
    }
    // The key exists nowhere, so only noticing a node already visited can end the search. Without
    // that the test would hang rather than fail.
    EXPECT_FALSE(doc.getInherited(pageHandle, "/Missing")) << "variant " << variant;
  }
}

TEST(QPDFDocumentTest, ReplaceStreamDataStoresUnfiltered) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, objectsDocument()));
  ObjectHandle s = doc.pageContentStreams(*doc.page(0))[0];
  // Marks the stream as compressed before plain bytes are stored. If the replacement left /Filter
  // in place, a reader would try to inflate "BT ET" and fail.
  doc.setName(s, "/Filter", "/FlateDecode");
  doc.replaceStreamData(s, "BT ET");
  EXPECT_EQ(doc.streamData(s), "BT ET");
  EXPECT_FALSE(doc.hasKey(s, "/Filter"));
  EXPECT_FALSE(doc.hasKey(s, "/DecodeParms"));
  ObjectHandle fresh = doc.newStream("abc");
  // PDF allows streams only as indirect objects, so a new one needs its own object number from the
  // start.
  EXPECT_TRUE(doc.objectID(fresh).isIndirect());
  EXPECT_EQ(doc.streamData(fresh), "abc");
}

TEST(QPDFDocumentTest, UndecodableFilteredStreamIsAbsentAtLevelAll) {
  PdfBuilder b;
  // Two ways to fail: a known filter over data it cannot decode, and a filter name that is not
  // known at all.
  int bad = b.addStream("/Filter /FlateDecode", "definitely not zlib data");
  int unknown = b.addStream("/Filter /NoSuchFilter", "raw");
  int pages = b.reserve();
  int page =
      b.add("<< /Type /Page /Parent " + PdfBuilder::ref(pages) + " /Contents [" +
            PdfBuilder::ref(bad) + " " + PdfBuilder::ref(unknown) + "] /MediaBox [0 0 10 10] >>");
  b.set(pages, "<< /Type /Pages /Kids [" + PdfBuilder::ref(page) + "] /Count 1 >>");
  int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(pages) + " >>");
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, b.build(catalog)));
  auto streams = doc.pageContentStreams(*doc.page(0));
  ASSERT_EQ(streams.size(), 2u);
  for (ObjectHandle s : streams) {
    EXPECT_FALSE(doc.streamData(s));
    // This call may still give bytes where streamData() gives none, but it has to report them as
    // not filtered, so that a caller does not take encoded bytes for content.
    auto generalized = doc.streamDataGeneralized(s);
    if (generalized) {
      EXPECT_FALSE(generalized->filtered);
    }
  }
}

TEST(QPDFDocumentTest, WritesAreDeterministicUnencryptedAndAtomic) {
  TempDir dir;
  auto input = writeDoc(dir, objectsDocument());
  // Opens the input anew for each output, so both runs start from the same state and differ only
  // in the output name.
  auto edit = [&](const std::filesystem::path& out) {
    QPDFDocument doc(input);
    ObjectHandle s = doc.pageContentStreams(*doc.page(0))[0];
    doc.replaceStreamData(s, "0 0 1 1 re f");
    doc.write(out);
  };
  edit(dir.path() / "a.pdf");
  edit(dir.path() / "b.pdf");
  std::string a = testing::readFile(dir.path() / "a.pdf");
  // Equal bytes rule out anything in the output that depends on the clock, on chance or on the
  // output's file name.
  EXPECT_EQ(a, testing::readFile(dir.path() / "b.pdf"));
  EXPECT_EQ(a.find("/Encrypt"), std::string::npos);
  QPDFDocument back(dir.path() / "a.pdf");
  EXPECT_EQ(back.streamData(back.pageContentStreams(*back.page(0))[0]), "0 0 1 1 re f");
  // Nothing but the two outputs and the input is left in the folder.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  // The three are in.pdf, a.pdf and b.pdf. A temporary file left behind by a write would make it
  // four.
  EXPECT_EQ(files, 3);
}

TEST(QPDFDocumentTest, WriteIntoMissingFolderFailsAndLeavesNothing) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, objectsDocument()));
  try {
    doc.write(dir.path() / "no" / "such" / "out.pdf");
    FAIL() << "expected a throw";
  } catch (const QPDFError& e) {
    EXPECT_EQ(e.kind(), QPDFError::Kind::writeFailed);
    // The prefix stops before the number, so the test accepts any error code here, unlike the test
    // for a missing input, which pins code 2.
    EXPECT_EQ(std::string(e.what()).rfind("qpdf could not write the PDF: code ", 0), 0u);
  }
}

TEST(QPDFDocumentTest, FailedCloseFailsTheWriteAndLeavesNothing) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, objectsDocument()));
  const auto out = dir.path() / "out.pdf";
  // The switch applies to the class, not to one file. EXPECT_THROW lets the test run on after a
  // failure, so the line that switches it off is still reached.
  TempFile::failClosesForTesting(true);
  EXPECT_THROW(doc.write(out), QPDFError);
  TempFile::failClosesForTesting(false);
  EXPECT_FALSE(std::filesystem::exists(out));
  // Only in.pdf may remain: neither the output nor a temporary file survives the failed close.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  // The document writes normally afterwards.
  doc.write(out);
  QPDFDocument back(out);
  EXPECT_EQ(back.pageCount(), doc.pageCount());
}

// A file without a name that the caller holds (a run's staged output) is written in place:
// nothing gets a name in its folder, and the caller reads the document back through it.
TEST(QPDFDocumentTest, WritesIntoAFileWithoutANameInPlace) {
  TempDir dir;
  const auto input = writeDoc(dir, objectsDocument());
  QPDFDocument doc(input);
  TempFile staged = TempFile::unnamedIn(dir.path());
  ASSERT_TRUE(staged.unnamed());
  // If writing in place did not cut the file to its new length, x bytes would remain behind the
  // document. Readers look for the cross-reference pointer near the end of a file, so the
  // reopening below would then need a repair.
  testing::writeFile(staged.path(), std::string(100000, 'x'));  // longer than the document
  doc.write(staged.path());
  // The count is still 1, in.pdf, because the staged file has no directory entry and writing to it
  // must not create one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  QPDFDocument back(staged.path());
  EXPECT_FALSE(back.wasRepaired());
  EXPECT_EQ(back.pageCount(), doc.pageCount());
  // A late write failure of the file fails the write.
  TempFile::failClosesForTesting(true);
  EXPECT_THROW(doc.write(staged.path()), QPDFError);
  TempFile::failClosesForTesting(false);
}

TEST(QPDFDocumentTest, UnreferencedObjectsAreDropped) {
  TempDir dir;
  auto input = writeDoc(dir, objectsDocument());
  {
    QPDFDocument doc(input);
    ObjectHandle resources = *doc.get(*doc.page(0), "/Resources");
    // The forms and the image are reachable only through this entry. /A refers to itself under
    // /Self, so dropping it takes a search from the document's root; a count of references would
    // stay above zero.
    doc.removeKey(resources, "/XObject");
    doc.write(dir.path() / "out.pdf");
  }
  std::string out = testing::readFile(dir.path() / "out.pdf");
  EXPECT_EQ(out.find("/Image"), std::string::npos);
  EXPECT_EQ(out.find("/Form"), std::string::npos);
}

// Builds nested values from nothing and reads them back through the ordinary accessors. Note the
// order in appendItem: the item comes first, the array second.
TEST(QPDFDocumentTest, BuildersMakeObjects) {
  TempDir dir;
  QPDFDocument doc(writeDoc(dir, objectsDocument()));
  ObjectHandle dict = doc.newDictionary();
  ObjectHandle arr = doc.newArray();
  doc.appendItem(doc.newInteger(7), arr);
  doc.appendItem(doc.newName("/X"), arr);
  doc.setKey(dict, "/A", arr);
  // Bytes 0xFE 0xFF are the UTF-16 byte order mark, here with no text after it. They have to come
  // back unchanged, which shows that strings are stored as bytes and not decoded.
  doc.setString(dict, "/S", std::string("\xFE\xFF", 2));
  doc.setName(dict, "/N", "/Y");
  EXPECT_EQ(doc.arrayCount(*doc.get(dict, "/A")), 2);
  EXPECT_EQ(doc.stringBytes(*doc.get(dict, "/S")), std::string("\xFE\xFF", 2));
  EXPECT_EQ(doc.name(*doc.get(dict, "/N")), "/Y");
  doc.removeKey(dict, "/N");
  EXPECT_FALSE(doc.hasKey(dict, "/N"));
  // The handle to use from here on is the returned one; its object ID is what other objects can
  // refer to.
  ObjectHandle indirect = doc.makeIndirect(dict);
  EXPECT_TRUE(doc.objectID(indirect).isIndirect());
}

}  // namespace
}  // namespace velkano
