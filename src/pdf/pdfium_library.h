#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pdf/pdfium_api.h"

namespace velkano {

// Owns one PDFium handle (document, page, text page or bitmap) and closes it with the
// matching PDFium function. Handles must go before the PDFiumSession they came from: declare
// them after the session, and text pages after their page, pages after their document.
template <typename Handle>
class PDFiumHandle {
 public:
  using Close = void (*)(Handle);

  PDFiumHandle() = default;
  PDFiumHandle(Handle handle, Close close) : handle_(handle), close_(close) {}
  ~PDFiumHandle() { reset(); }
  PDFiumHandle(const PDFiumHandle&) = delete;
  PDFiumHandle& operator=(const PDFiumHandle&) = delete;
  PDFiumHandle(PDFiumHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)), close_(other.close_) {}
  PDFiumHandle& operator=(PDFiumHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
      close_ = other.close_;
    }
    return *this;
  }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_ != nullptr && close_ != nullptr) {
      close_(handle_);
    }
    handle_ = nullptr;
  }

 private:
  Handle handle_ = nullptr;
  Close close_ = nullptr;
};

using PDFiumDocument = PDFiumHandle<FPDF_DOCUMENT>;
using PDFiumPage = PDFiumHandle<FPDF_PAGE>;
using PDFiumTextPage = PDFiumHandle<FPDF_TEXTPAGE>;
using PDFiumBitmap = PDFiumHandle<FPDF_BITMAP>;

// The PDFium shared library. It is loaded with dlopen (never linked: it carries its own
// FreeType and operator new, which must not replace the process's), started once with
// FPDF_InitLibrary on first use and never shut down.
struct PDFiumLibrary {
  // Where the library is looked for: <executable folder>/../lib/libpdfium.so. Executables
  // sit one folder below the build or install root, the library in lib/ beside them.
  static std::filesystem::path path();

  // Why the process's library is unusable, naming its path; empty when it is loaded.
  // Loads it first when no session has done so yet. Takes the lock: not inside a session.
  static std::string loadError();

  // A library file opened and its function table resolved, without starting PDFium.
  struct Opened {
    void* handle = nullptr;  // dlopen handle; null when `error` says why
    PDFiumAPI api{};
    std::string error;
  };
  // Opens `file` and resolves every function of PDFiumAPI. On failure nothing stays open
  // and `error` names the file (and the missing function).
  static Opened open(const std::filesystem::path& file);
};

// Holds the one process-wide PDFium lock for its whole life; the function table is reached
// only through a session. Every PDFium call sequence (load, reads, rendering, closes) runs
// inside one session. Sessions do not nest: never open a second one on the same thread.
class PDFiumSession {
 public:
  PDFiumSession();
  PDFiumSession(const PDFiumSession&) = delete;
  PDFiumSession& operator=(const PDFiumSession&) = delete;

  // False when the library could not be loaded; every load below then answers empty.
  bool available() const { return api_ != nullptr; }
  // The function table; only when available().
  const PDFiumAPI& api() const { return *api_; }

  // The file at the path opened with no password (read into memory once, PDFium reading
  // from there); empty when it fails.
  PDFiumDocument loadDocument(const std::filesystem::path& file) const;
  PDFiumPage loadPage(const PDFiumDocument& document, int index) const;
  PDFiumTextPage loadTextPage(const PDFiumPage& page) const;
  // A bitmap PDFium allocates itself (firstScan null) or one over the caller's buffer.
  PDFiumBitmap createBitmap(int width,
                            int height,
                            int format,
                            void* firstScan = nullptr,
                            int stride = 0) const;

 private:
  std::unique_lock<std::mutex> lock_;
  const PDFiumAPI* api_ = nullptr;
};

// While one lives anywhere in the process, the documents and text pages that PDFiumTextPages
// loads (a bounded number of each) and the page texts read through it are kept and handed
// again to the next read of a file with the same bytes: a run that reads a file's pages in
// several steps loads each page once (a long document's first pages only; the texts of all).
// The pages PDFiumRenderer is asked to keep (PDFiumKeptRenders) are kept as long.
// Taken by a run around everything it does; takes the PDFium lock, so never inside a session.
class PDFiumReadScope {
 public:
  PDFiumReadScope();
  ~PDFiumReadScope();
  PDFiumReadScope(const PDFiumReadScope&) = delete;
  PDFiumReadScope& operator=(const PDFiumReadScope&) = delete;

  // How many pages may stay loaded, over every file kept, and how many files.
  static constexpr std::size_t maximumPages = 128;
  static constexpr std::size_t maximumFiles = 4;

  // Whether one lives; asked inside a session.
  static bool active(const PDFiumSession& session);
};

// A file's document and its text pages, for the reads of one call inside `session`. Inside a
// PDFiumReadScope they come from what the scope keeps (the file's bytes compared whole);
// outside one the document is loaded for this reader alone and only the last text page asked
// for is held. Either way, the pages read the same.
class PDFiumTextPages {
 public:
  PDFiumTextPages(const PDFiumSession& session, const std::filesystem::path& file);
  ~PDFiumTextPages();
  PDFiumTextPages(const PDFiumTextPages&) = delete;
  PDFiumTextPages& operator=(const PDFiumTextPages&) = delete;

  // False when the document could not be loaded.
  explicit operator bool() const { return document_ != nullptr; }
  FPDF_DOCUMENT document() const { return document_; }
  // FPDF_GetPageCount, 0 or more; 0 when the document could not be loaded.
  int pageCount() const;
  // The text page of page `index` (empty when the page or its text cannot be loaded), valid
  // until the next call and while this reader lives.
  const PDFiumTextPage& textPage(int index);
  // Inside a scope, the text read of page `index` before (null when none was kept); a page's
  // text is kept by the reader that reads it first.
  const std::string* keptText(int index) const;
  void keepText(int index, const std::string& text);
  // Inside a scope, page `index` when a reader loaded it before and the scope keeps it (null
  // otherwise); valid while this reader lives. Loads nothing.
  FPDF_PAGE keptPage(int index) const;

 private:
  struct Loaded {
    PDFiumPage page;
    PDFiumTextPage text;
  };
  // Loads page `index` of `document` into last_, letting the one held before go.
  void holdLast(const PDFiumDocument& document, int index);
  const PDFiumSession& session_;
  FPDF_DOCUMENT document_ = nullptr;
  void* kept_ = nullptr;  // the scope's entry for the file, when it is kept
  PDFiumDocument own_;    // outside a scope
  Loaded last_;           // the last page asked for that is not kept
  int lastIndex_ = -1;
};

}  // namespace velkano
