/*
 * Checks Preflight::run, which decides whether a PDF can be processed and collects notices for the
 * user. The tests write a file, run the preflight with an optional list of page indexes and the
 * search terms, then compare the support verdict, the codes of the notices and the page count.
 * They cover refusals for encryption, unreadable files and the size and page ceilings, and the
 * notices for repairs, signatures and fonts. Encrypted fixtures need the qpdf tool, so those tests
 * skip themselves without it.
 */
#include "analysis/preflight.h"

#include <gtest/gtest.h>

#include <fstream>

#include "analysis/analysis_fixtures.h"
#include "pdf/viewer_document_info.h"

namespace velkano {
namespace {

using testing::buildDocument;
using testing::PageSpec;
using testing::PdfBuilder;
using testing::TempDir;

// Keeps order and repeats, so comparing the result also checks the sequence of the notices and
// that none appears twice.
std::vector<std::string> codes(const PreflightReport& r) {
  std::vector<std::string> out;
  for (const NotificationEvent& e : r.notifications) {
    out.push_back(e.code);
  }
  return out;
}

// The verdict of a file with no obstacle; notices may still accompany it.
const Support kOk{SupportMode::precision, "ok", std::nullopt};

std::string pagesDocument(int count) {
  std::vector<PageSpec> pages(static_cast<std::size_t>(count), PageSpec{"BT ET"});
  PdfBuilder b;
  return buildDocument(b, pages);
}

// Encrypts `plain` with the qpdf tool; empty path when the tool is missing or fails.
std::filesystem::path encrypted(const TempDir& dir,
                                const std::string& name,
                                const std::string& user,
                                const std::string& extract) {
  // The input gets a name of its own, so qpdf never reads and writes the same file.
  auto in = dir.write("plain-" + name, testing::textDocument({"Hello"}));
  auto out = dir.path() / name;
  // qpdf takes the user password, the owner password and the key length by position. With an empty
  // user password the file opens without asking, but its permission bits still apply.
  std::vector<std::string> args = {"--encrypt", user, "owner-secret", "256"};
  if (!extract.empty()) {
    args.push_back("--extract=" + extract);
  }
  // Ends the encryption options; without it qpdf would take the file names that follow for more of
  // them.
  args.push_back("--");
  return testing::runQpdf(args, in, out) ? out : std::filesystem::path();
}

TEST(Preflight, PlainFileIsPrecision) {
  TempDir dir;
  PreflightReport r =
      Preflight::run(dir.write("p.pdf", testing::textDocument({"Hi"})), std::nullopt, {"Hi"});
  // The whole report is compared, so every field not set here must have kept its default, the
  // empty notice list included.
  PreflightReport expected;
  expected.pageCount = 1;
  expected.support = kOk;
  EXPECT_EQ(r, expected);
}

TEST(Preflight, UserPasswordIsRefusedBeforeQpdf) {
  if (!testing::haveQpdfTool()) {
    GTEST_SKIP() << "qpdf tool missing";
  }
  TempDir dir;
  auto url = encrypted(dir, "user.pdf", "open-me", "");
  ASSERT_FALSE(url.empty());
  PreflightReport r = Preflight::run(url, std::nullopt, {"Hello"});
  EXPECT_EQ(r.support,
            (Support{SupportMode::refuse, "user_password", "The PDF requires a user password."}));
  EXPECT_EQ(codes(r), (std::vector<std::string>{"encryption_user"}));
  EXPECT_TRUE(r.encrypted);
  // The refusal comes before any page is counted, so the count stays 0 and the permission flag is
  // not set.
  EXPECT_EQ(r.pageCount, 0);
  EXPECT_FALSE(r.forbiddenPermissions);
}

TEST(Preflight, OwnerPasswordForbiddingExtractionIsRefused) {
  if (!testing::haveQpdfTool()) {
    GTEST_SKIP() << "qpdf tool missing";
  }
  TempDir dir;
  // Empty user password and extraction denied: the file can be opened, and only the permission
  // bits lead to the refusal.
  auto url = encrypted(dir, "noextract.pdf", "", "n");
  ASSERT_FALSE(url.empty());
  PreflightReport r = Preflight::run(url, std::nullopt, {"Hello"});
  EXPECT_EQ(r.support, (Support{SupportMode::refuse, "forbidden_permissions",
                                "qpdf permission bits disallow extraction."}));
  EXPECT_EQ(codes(r), (std::vector<std::string>{"encryption_owner", "forbidden_permissions"}));
  EXPECT_TRUE(r.encrypted);
  EXPECT_TRUE(r.forbiddenPermissions);
  // Unlike the user password case, the document was opened, so its page count is known despite the
  // refusal.
  EXPECT_EQ(r.pageCount, 1);
  // The viewer sees the same file as encrypted without the copy permission.
  std::optional<ViewerDocumentInfo> viewer = ViewerDocumentInfo::open(url);
  ASSERT_TRUE(viewer);
  EXPECT_EQ(*viewer, (ViewerDocumentInfo{false, 1, true, false}));
}

TEST(Preflight, OwnerPasswordAllowingExtractionIsProcessed) {
  if (!testing::haveQpdfTool()) {
    GTEST_SKIP() << "qpdf tool missing";
  }
  TempDir dir;
  auto url = encrypted(dir, "extract.pdf", "", "y");
  ASSERT_FALSE(url.empty());
  PreflightReport r = Preflight::run(url, std::nullopt, {"Hello"});
  EXPECT_EQ(r.support, kOk);
  EXPECT_EQ(codes(r), (std::vector<std::string>{"encryption_owner"}));
  EXPECT_TRUE(r.encrypted);
  EXPECT_FALSE(r.forbiddenPermissions);
  std::optional<ViewerDocumentInfo> viewer = ViewerDocumentInfo::open(url);
  ASSERT_TRUE(viewer);
  // Differs from the case that denies extraction only in the last field, the copy permission.
  EXPECT_EQ(*viewer, (ViewerDocumentInfo{false, 1, true, true}));
}

TEST(Preflight, RepairedXrefIsNoticedOnce) {
  TempDir dir;
  // The content is intact and only the cross-reference data is damaged, so the file is still
  // accepted, with a notice.
  auto url = dir.write("d.pdf", testing::damageXref(testing::textDocument({"Hi"})));
  PreflightReport r = Preflight::run(url, std::nullopt, {"Hi"});
  ASSERT_EQ(codes(r), (std::vector<std::string>{"malformed_repaired"}));
  EXPECT_EQ(r.notifications[0].detail, "qpdf repaired damaged structures.");
  EXPECT_EQ(r.support, kOk);
  EXPECT_EQ(r.pageCount, 1);
}

TEST(Preflight, NoPagesIsRefused) {
  PdfBuilder b;
  // A valid but empty page tree: the file opens, and it is the count of 0 that makes it unreadable
  // here.
  int tree = b.add("<< /Type /Pages /Kids [] /Count 0 >>");
  int catalog = b.add("<< /Type /Catalog /Pages " + PdfBuilder::ref(tree) + " >>");
  TempDir dir;
  PreflightReport r = Preflight::run(dir.write("e.pdf", b.build(catalog)), std::nullopt, {});
  EXPECT_EQ(r.support, (Support{SupportMode::refuse, "unreadable", "The PDF has no pages."}));
  EXPECT_EQ(codes(r), (std::vector<std::string>{"reject_unreadable"}));
  EXPECT_EQ(r.pageCount, 0);
}

TEST(Preflight, NeitherEngineOpensIt) {
  TempDir dir;
  // Broken content and a missing file must lead to the same refusal.
  for (const auto& url : {dir.write("g.pdf", "garbage"), dir.path() / "missing.pdf"}) {
    PreflightReport r = Preflight::run(url, std::nullopt, {});
    EXPECT_EQ(r.support, (Support{SupportMode::refuse, "unreadable",
                                  "Neither PDFium nor qpdf could open the file."}));
    EXPECT_EQ(codes(r), (std::vector<std::string>{"reject_unreadable"}));
  }
}

TEST(Preflight, OnlyQpdfOpensIt) {
  // No "%PDF" header and no cross-reference table: the viewer gives up, qpdf rebuilds.
  std::string body =
      "not a header\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages "
      "/Kids [3 0 R] "
      "/Count 1 >>\nendobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
      ">>\nendobj\ntrailer\n<< /Root 1 0 R /Size 4 >>\n%%EOF\n";
  TempDir dir;
  auto url = dir.write("h.pdf", body);
  // Guards the fixture: if the viewer could open this file, the test would no longer reach the
  // case where qpdf alone succeeds.
  ASSERT_FALSE(ViewerDocumentInfo::open(url));
  PreflightReport r = Preflight::run(url, std::nullopt, {});
  ASSERT_EQ(codes(r), (std::vector<std::string>{"malformed_repaired"}));
  // The code is the same as for a repaired file; only the detail tells the two cases apart.
  EXPECT_EQ(r.notifications[0].detail, "qpdf reconstructed the document.");
  EXPECT_EQ(r.pageCount, 1);
  EXPECT_EQ(r.support, kOk);
}

// The ceiling is inclusive: 2000 pages pass and 2001 are refused. That refusal carries no notice,
// but still reports the page count.
TEST(Preflight, PageCeiling) {
  TempDir dir;
  PreflightReport at = Preflight::run(dir.write("2000.pdf", pagesDocument(2000)), std::nullopt, {});
  EXPECT_EQ(at.support, kOk);
  EXPECT_EQ(at.pageCount, 2000);
  PreflightReport over =
      Preflight::run(dir.write("2001.pdf", pagesDocument(2001)), std::nullopt, {});
  EXPECT_EQ(over.support, (Support{SupportMode::refuse, "limit_exceeded",
                                   "Input exceeds the v1 size/page ceiling."}));
  EXPECT_TRUE(over.notifications.empty());
  EXPECT_EQ(over.pageCount, 2001);
}

// A one-page file of exactly `size` bytes: the padding is a comment of NUL bytes after the
// header, written as a hole so the file takes no space.
std::filesystem::path sparseDocument(const TempDir& dir,
                                     const std::string& name,
                                     std::uint64_t size) {
  // The final percent sign opens the comment that swallows the padding; the line feed at the start
  // of rest() closes it.
  const std::string head = "%PDF-1.7\n%";
  // Builds everything after the padding for a tail that starts at file offset `base`. The base
  // affects only the offsets written into the text.
  auto rest = [&](std::uint64_t base) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
    std::string out = "\n";
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      // Taken before the object is appended, so it is the position of its first byte: base + 1 for
      // object 1 and base + 50 for object 2, whose predecessor takes 49 bytes.
      offsets.push_back(base + out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::uint64_t xref = base + out.size();
    out += "xref\n0 4\n0000000000 65535 f \n";
    for (std::uint64_t off : offsets) {
      std::string digits = std::to_string(off);
      // Cross-reference entries have a fixed width, so 987 becomes 0000000987. An offset of more
      // than ten digits would make the subtraction wrap around.
      out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    out += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  };
  // The tail must end exactly at `size`, but its length depends on the number of digits in the
  // startxref value, which depends on where the tail starts. The first pass uses `size` as the
  // base to get the length, the second recomputes it from a real base, and the third writes the
  // offsets for the final base. This holds as long as the last two tails are equally long.
  std::uint64_t base = size - rest(size).size();  // offsets have the digits of `size`
  std::string tail = rest(base);
  base = size - tail.size();
  tail = rest(base);
  std::filesystem::path path = dir.path() / name;
  std::ofstream out(path, std::ios::binary);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  // Seeking past the end and writing there leaves a gap that reads as NUL bytes.
  out.seekp(static_cast<std::streamoff>(base));
  out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  out.close();
  return path;
}

TEST(Preflight, ByteCeiling) {
  TempDir dir;
  auto at = sparseDocument(dir, "at.pdf", Preflight::maximumInputBytes);
  // Checks the helper itself: one byte too many or too few would test the wrong side of the limit.
  ASSERT_EQ(std::filesystem::file_size(at), Preflight::maximumInputBytes);
  PreflightReport pass = Preflight::run(at, std::nullopt, {});
  EXPECT_EQ(pass.support, kOk);
  // No repair notice either, which shows that the offsets written by the helper are right.
  EXPECT_TRUE(pass.notifications.empty());
  auto over = sparseDocument(dir, "over.pdf", Preflight::maximumInputBytes + 1);
  PreflightReport refused = Preflight::run(over, std::nullopt, {});
  EXPECT_EQ(refused.support.reason_code, "limit_exceeded");
}

TEST(Preflight, SignatureAndPdfaMarkers) {
  PdfBuilder b;
  // The byte range is all zeros, so this is no working signature; the marker is enough to set
  // signed_.
  int sig = b.add("<< /Type /Sig /ByteRange [0 0 0 0] /Contents <00> >>");
  int xmp = b.addStream("/Type /Metadata /Subtype /XML",
                        "<x:xmpmeta><pdfaid:part>2</pdfaid:part></x:xmpmeta>");
  std::string pdf = buildDocument(b, {PageSpec{"BT ET", "/Sig " + PdfBuilder::ref(sig)}},
                                  "/Metadata " + PdfBuilder::ref(xmp));
  TempDir dir;
  PreflightReport r = Preflight::run(dir.write("s.pdf", pdf), std::nullopt, {});
  EXPECT_TRUE(r.signed_);
  EXPECT_TRUE(r.pdfa);
  EXPECT_EQ(codes(r), (std::vector<std::string>{"signature_invalidated"}));
  EXPECT_EQ(r.support, kOk);

  // Signed and over the page ceiling: no notice, no support analysis.
  std::vector<PageSpec> many(2001, PageSpec{"BT ET"});
  PdfBuilder c;
  // Nothing refers to this object, yet the report must still say signed.
  c.add("<< /ByteRange [0 0 0 0] >>");
  PreflightReport over =
      Preflight::run(dir.write("so.pdf", buildDocument(c, many)), std::nullopt, {});
  EXPECT_TRUE(over.signed_);
  EXPECT_TRUE(over.notifications.empty());
  EXPECT_EQ(over.support.reason_code, "limit_exceeded");
}

TEST(Preflight, AnalyzerNoticesFollowAndRepeatsAreDropped) {
  // Repaired, signed, and an unmapped Type0 font on the term's page.
  PdfBuilder b;
  int helvetica = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // The font has no /ToUnicode and uses the Identity ordering, so its codes cannot be mapped to
  // characters.
  int type0 = b.add(
      "<< /Type /Font /Subtype /Type0 /BaseFont /Ming /Encoding /Identity-H /DescendantFonts "
      "[<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Ming /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>");
  b.add("<< /ByteRange [0 0 0 0] >>");
  std::string fonts =
      "<< /Font << /F1 " + PdfBuilder::ref(helvetica) + " /C0 " + PdfBuilder::ref(type0) + " >> >>";
  // Both pages have the same font and the same term, so the analyzer has reason to report the font
  // twice; the expected list holds it once.
  std::string pdf = testing::damageXref(
      buildDocument(b, {PageSpec{"BT /C0 9 Tf <0001> Tj /F1 9 Tf (secret) Tj ET", "", fonts},
                        PageSpec{"BT /C0 9 Tf <0001> Tj /F1 9 Tf (secret) Tj ET", "", fonts}}));
  TempDir dir;
  PreflightReport r = Preflight::run(dir.write("all.pdf", pdf), std::nullopt, {"secret"});
  // The order is fixed: the repair first, then the signature, then what the analyzer found.
  EXPECT_EQ(codes(r), (std::vector<std::string>{"malformed_repaired", "signature_invalidated",
                                                "strict_unsupported_font"}));
  EXPECT_EQ(r.support.mode, SupportMode::strictOnly);
  EXPECT_EQ(r.pageCount, 2);
  // Only page indexes in range are analysed; none left means "ok".
  EXPECT_EQ(
      Preflight::run(dir.path() / "all.pdf", std::vector<std::int64_t>{5}, {"secret"}).support,
      kOk);
}

}  // namespace
}  // namespace velkano
