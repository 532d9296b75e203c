/*
 * Checks that the PDFium shared library is found in the build tree, loads with the functions the
 * program calls, and answers a failed open with an error text and no handle. A PDFiumSession gives
 * access to the loaded functions and makes the document, page, text page and bitmap handles, which
 * test false when there is nothing to hold. The last test reads one file from four threads at once
 * through PDFiumVerifier.
 */
#include "pdf/pdfium_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "pdf/pdfium_verifier.h"
#include "platform/executable_path.h"
#include "support/pdf_builder.h"

namespace velkano {
namespace {

using testing::TempDir;

TEST(PDFiumLibraryTest, PathIsLibFolderBesideTheExecutablesFolder) {
  std::filesystem::path expected =
      (executableDirectory().parent_path() / "lib" / "libpdfium.so").lexically_normal();
  EXPECT_EQ(PDFiumLibrary::path(), expected);
  EXPECT_TRUE(std::filesystem::exists(PDFiumLibrary::path()));
}

TEST(PDFiumLibraryTest, BuildTreeLibraryLoads) {
  EXPECT_EQ(PDFiumLibrary::loadError(), "");
  PDFiumSession session;
  ASSERT_TRUE(session.available());
  EXPECT_NE(session.api().FPDF_LoadDocument, nullptr);
  EXPECT_NE(session.api().FPDFText_GetRect, nullptr);
  EXPECT_NE(session.api().FPDF_RenderPageBitmap, nullptr);
}

TEST(PDFiumLibraryTest, MissingLibraryIsAnErrorNamingThePath) {
  TempDir dir;
  std::filesystem::path missing = dir.path() / "lib" / "libpdfium.so";
  PDFiumLibrary::Opened opened = PDFiumLibrary::open(missing);
  EXPECT_EQ(opened.handle, nullptr);
  EXPECT_NE(opened.error.find(missing.string()), std::string::npos) << opened.error;
  EXPECT_EQ(opened.api.FPDF_InitLibrary, nullptr);
}

TEST(PDFiumLibraryTest, LibraryWithoutTheFunctionsIsAnErrorNamingPathAndFunction) {
  // The C library is a real shared object that has none of PDFium's functions.
  Dl_info info{};
  // dladdr answers nonzero on success and names the shared object that holds the address.
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&std::fopen), &info), 0);
  ASSERT_NE(info.dli_fname, nullptr);
  PDFiumLibrary::Opened opened = PDFiumLibrary::open(info.dli_fname);
  EXPECT_EQ(opened.handle, nullptr);
  EXPECT_NE(opened.error.find(info.dli_fname), std::string::npos) << opened.error;
  EXPECT_NE(opened.error.find("FPDF_InitLibrary"), std::string::npos) << opened.error;
}

TEST(PDFiumLibraryTest, HandlesAreEmptyForUnloadableInput) {
  TempDir dir;
  PDFiumSession session;
  PDFiumDocument document = session.loadDocument(dir.path() / "missing.pdf");
  EXPECT_FALSE(document);
  EXPECT_FALSE(session.loadPage(document, 0));
  // A default-constructed page is an empty handle, so its text page must come back empty as well.
  EXPECT_FALSE(session.loadTextPage(PDFiumPage()));
  EXPECT_FALSE(session.createBitmap(0, 10, FPDFBitmap_BGRA));
}

TEST(PDFiumLibraryTest, RendersAPageIntoABitmapUnderTheSameLock) {
  TempDir dir;
  auto file = dir.write(
      "in.pdf", testing::simpleDocument({{"0 0 0 rg 0 0 50 50 re f", "", "[0 0 100 100]", ""}}));
  PDFiumSession session;
  PDFiumDocument document = session.loadDocument(file);
  ASSERT_TRUE(document);
  PDFiumPage page = session.loadPage(document, 0);
  ASSERT_TRUE(page);
  EXPECT_FLOAT_EQ(session.api().FPDF_GetPageWidthF(page.get()), 100.0f);
  PDFiumBitmap bitmap = session.createBitmap(100, 100, FPDFBitmap_BGRA);
  ASSERT_TRUE(bitmap);
  // Rendering paints only the page's own marks, so the white background has to be filled in first.
  session.api().FPDFBitmap_FillRect(bitmap.get(), 0, 0, 100, 100, 0xFFFFFFFF);
  session.api().FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, 100, 100, 0, 0);
  auto* pixels =
      static_cast<const unsigned char*>(session.api().FPDFBitmap_GetBuffer(bitmap.get()));
  // A row may take more than 100 * 4 bytes, so pixel offsets are built from the stride.
  int stride = session.api().FPDFBitmap_GetStride(bitmap.get());
  ASSERT_NE(pixels, nullptr);
  // Bottom-left quarter painted black (bitmap rows run top down), top-right stays white.
  EXPECT_EQ(pixels[90 * stride + 10 * 4], 0);
  EXPECT_EQ(pixels[10 * stride + 90 * 4], 255);
}

TEST(PDFiumLibraryTest, ConcurrentReadersAreSerialised) {
  TempDir dir;
  auto file = dir.write("in.pdf", testing::textDocument({"Concurrent text"}));
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start and each thread writes only its own
  // element, so the counts need no lock.
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        std::vector<std::string> texts = PDFiumVerifier::pageTexts(file);
        if (texts.size() == 1 && texts[0].find("Concurrent text") != std::string::npos) {
          ++good[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  // The joins must come before the counts are read, and before the vector goes away: destroying a
  // thread that is still joinable ends the program.
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(good, std::vector<int>(4, 10));
}

}  // namespace
}  // namespace velkano
