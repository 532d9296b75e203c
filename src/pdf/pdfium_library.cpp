#include "pdf/pdfium_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <optional>

#include "pdf/pdfium_kept_renders.h"
#include "platform/descriptor.h"
#include "platform/executable_path.h"

namespace velkano {

namespace {

// The sanitizer runtimes refuse RTLD_DEEPBIND; those builds load without it.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL
#ifndef VELKANO_NO_DEEPBIND
                           | RTLD_DEEPBIND
#endif
    ;

// Every member of the table is resolved by the list: a member missing from it would stay null.
#define VELKANO_COUNT(name) +1
static_assert(sizeof(PDFiumAPI) == (0 VELKANO_PDFIUM_FUNCTIONS(VELKANO_COUNT)) * sizeof(void (*)()),
              "VELKANO_PDFIUM_FUNCTIONS must list every member of PDFiumAPI");
#undef VELKANO_COUNT

// A file kept by the read scopes: its document (read from memory), the first text pages
// loaded (as many as the scopes keep) and the text of every page read.
struct KeptFile {
  const std::string* bytes = nullptr;  // the document's bytes, owned by ProcessLibrary
  PDFiumDocument document;
  struct Page {
    PDFiumPage page;
    PDFiumTextPage text;
  };
  std::map<int, Page> pages;
  std::map<int, std::string> texts;
};

// The process's library: tried once, under the lock, and kept for the life of the process.
struct ProcessLibrary {
  std::mutex mutex;
  bool tried = false;
  bool started = false;
  PDFiumAPI api{};
  std::string error;
  // The bytes of each document PDFium reads from memory, until it is closed. Reached only
  // under the lock (documents are opened and closed inside sessions).
  std::map<FPDF_DOCUMENT, std::unique_ptr<const std::string>> fileBytes;
  // The read scopes alive and what they keep, newest file first.
  int readScopes = 0;
  std::list<KeptFile> keptFiles;
  std::size_t keptPages = 0;
};

ProcessLibrary& processLibrary() {
  static ProcessLibrary* library = new ProcessLibrary;  // never destroyed: never shut down
  return *library;
}

template <typename Function>
bool resolve(void* handle, const char* name, Function& slot) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    return false;
  }
  slot = reinterpret_cast<Function>(symbol);
  return true;
}

// Loads and starts the process's library once; the caller holds the lock.
void startOnce(ProcessLibrary& library) {
  if (library.tried) {
    return;
  }
  library.tried = true;
  PDFiumLibrary::Opened opened = PDFiumLibrary::open(PDFiumLibrary::path());
  if (opened.handle == nullptr) {
    library.error = opened.error;
    std::fprintf(stderr, "velkano: %s\n", library.error.c_str());
    return;
  }
  library.api = opened.api;
  library.api.FPDF_InitLibrary();
  library.started = true;
}

// Files up to this size are read into memory whole; larger ones PDFium reads itself.
constexpr std::size_t kMaximumBytesInMemory = kWholeFileReadLimit;

// Closes a document read from memory, then lets its bytes go.
void closeMemoryDocument(FPDF_DOCUMENT document) {
  ProcessLibrary& library = processLibrary();
  library.api.FPDF_CloseDocument(document);
  library.fileBytes.erase(document);
}

// Loads `bytes` as a document whose bytes the library keeps until it is closed.
PDFiumDocument loadFromMemory(const PDFiumAPI& api, std::unique_ptr<const std::string> bytes) {
  FPDF_DOCUMENT document = api.FPDF_LoadMemDocument64(bytes->data(), bytes->size(), nullptr);
  if (document == nullptr) {
    return {};
  }
  processLibrary().fileBytes[document] = std::move(bytes);
  return PDFiumDocument(document, &closeMemoryDocument);
}

}  // namespace

std::filesystem::path PDFiumLibrary::path() {
  std::filesystem::path folder = executableDirectory();
  if (folder.empty()) {
    return {};
  }
  return (folder / ".." / "lib" / "libpdfium.so").lexically_normal();
}

std::string PDFiumLibrary::loadError() {
  ProcessLibrary& library = processLibrary();
  std::lock_guard<std::mutex> guard(library.mutex);
  startOnce(library);
  return library.started ? std::string() : library.error;
}

PDFiumLibrary::Opened PDFiumLibrary::open(const std::filesystem::path& file) {
  Opened opened;
  if (file.empty()) {
    opened.error = "PDFium library could not be located: the executable's folder is unknown";
    return opened;
  }
  ::dlerror();
  void* handle = ::dlopen(file.c_str(), kOpenFlags);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    opened.error = "PDFium library could not be loaded from " + file.string() + ": " +
                   (reason != nullptr ? reason : "unknown error");
    return opened;
  }
#define VELKANO_RESOLVE(name)                                                           \
  if (!resolve(handle, #name, opened.api.name)) {                                       \
    ::dlclose(handle);                                                                  \
    opened.api = PDFiumAPI{};                                                           \
    opened.error = "PDFium library at " + file.string() + " lacks the function " #name; \
    return opened;                                                                      \
  }
  VELKANO_PDFIUM_FUNCTIONS(VELKANO_RESOLVE)
#undef VELKANO_RESOLVE
  opened.handle = handle;
  return opened;
}

PDFiumSession::PDFiumSession() : lock_(processLibrary().mutex) {
  ProcessLibrary& library = processLibrary();
  startOnce(library);
  if (library.started) {
    api_ = &library.api;
  }
}

PDFiumDocument PDFiumSession::loadDocument(const std::filesystem::path& file) const {
  if (api_ == nullptr) {
    return {};
  }
  // PDFium reads a file in small blocks, a seek and a read each; the file is read into memory
  // once instead. One that cannot be read whole here is left to PDFium, which reports why.
  std::optional<std::string> read = readWholeFile(file.c_str(), kMaximumBytesInMemory);
  if (!read || read->empty()) {
    return PDFiumDocument(api_->FPDF_LoadDocument(file.c_str(), nullptr), api_->FPDF_CloseDocument);
  }
  // Held where it does not move while PDFium reads it.
  return loadFromMemory(*api_, std::make_unique<const std::string>(std::move(*read)));
}

PDFiumPage PDFiumSession::loadPage(const PDFiumDocument& document, int index) const {
  if (api_ == nullptr || !document) {
    return {};
  }
  return PDFiumPage(api_->FPDF_LoadPage(document.get(), index), api_->FPDF_ClosePage);
}

PDFiumTextPage PDFiumSession::loadTextPage(const PDFiumPage& page) const {
  if (api_ == nullptr || !page) {
    return {};
  }
  return PDFiumTextPage(api_->FPDFText_LoadPage(page.get()), api_->FPDFText_ClosePage);
}

PDFiumBitmap PDFiumSession::createBitmap(int width,
                                         int height,
                                         int format,
                                         void* firstScan,
                                         int stride) const {
  if (api_ == nullptr || width <= 0 || height <= 0) {
    return {};
  }
  return PDFiumBitmap(api_->FPDFBitmap_CreateEx(width, height, format, firstScan, stride),
                      api_->FPDFBitmap_Destroy);
}

namespace {}  // namespace

PDFiumReadScope::PDFiumReadScope() {
  ProcessLibrary& library = processLibrary();
  std::lock_guard<std::mutex> guard(library.mutex);
  ++library.readScopes;
}

PDFiumReadScope::~PDFiumReadScope() {
  ProcessLibrary& library = processLibrary();
  std::lock_guard<std::mutex> guard(library.mutex);
  if (--library.readScopes == 0) {
    library.keptFiles.clear();
    library.keptPages = 0;
    PDFiumKeptRenders::clearLocked();
  }
}

PDFiumTextPages::PDFiumTextPages(const PDFiumSession& session, const std::filesystem::path& file)
    : session_(session) {
  if (!session.available()) {
    return;
  }
  ProcessLibrary& library = processLibrary();
  if (library.readScopes == 0) {
    own_ = session.loadDocument(file);
    document_ = own_.get();
    return;
  }
  std::optional<std::string> read = readWholeFile(file.c_str(), kMaximumBytesInMemory);
  if (!read || read->empty()) {
    own_ = session.loadDocument(file);
    document_ = own_.get();
    return;
  }
  for (auto kept = library.keptFiles.begin(); kept != library.keptFiles.end(); ++kept) {
    if (*kept->bytes == *read) {
      library.keptFiles.splice(library.keptFiles.begin(), library.keptFiles, kept);
      kept_ = &library.keptFiles.front();
      document_ = library.keptFiles.front().document.get();
      return;
    }
  }
  auto bytes = std::make_unique<const std::string>(std::move(*read));
  const std::string* held = bytes.get();
  PDFiumDocument document = loadFromMemory(session.api(), std::move(bytes));
  if (!document) {
    return;
  }
  while (library.keptFiles.size() >= PDFiumReadScope::maximumFiles) {
    library.keptPages -= library.keptFiles.back().pages.size();
    library.keptFiles.pop_back();
  }
  KeptFile& entry = library.keptFiles.emplace_front();
  entry.bytes = held;
  entry.document = std::move(document);
  kept_ = &entry;
  document_ = entry.document.get();
}

PDFiumTextPages::~PDFiumTextPages() = default;

void PDFiumTextPages::holdLast(const PDFiumDocument& document, int index) {
  last_.text.reset();
  last_.page.reset();
  last_.page = session_.loadPage(document, index);
  last_.text = session_.loadTextPage(last_.page);
  lastIndex_ = index;
}

const std::string* PDFiumTextPages::keptText(int index) const {
  if (kept_ == nullptr) {
    return nullptr;
  }
  const KeptFile& file = *static_cast<const KeptFile*>(kept_);
  const auto found = file.texts.find(index);
  return found != file.texts.end() ? &found->second : nullptr;
}

void PDFiumTextPages::keepText(int index, const std::string& text) {
  if (kept_ != nullptr) {
    static_cast<KeptFile*>(kept_)->texts.try_emplace(index, text);
  }
}

bool PDFiumReadScope::active(const PDFiumSession&) {
  return processLibrary().readScopes > 0;
}

FPDF_PAGE PDFiumTextPages::keptPage(int index) const {
  if (kept_ == nullptr) {
    return nullptr;
  }
  const KeptFile& file = *static_cast<const KeptFile*>(kept_);
  const auto found = file.pages.find(index);
  return found != file.pages.end() ? found->second.page.get() : nullptr;
}

int PDFiumTextPages::pageCount() const {
  if (document_ == nullptr) {
    return 0;
  }
  return std::max(session_.api().FPDF_GetPageCount(document_), 0);
}

const PDFiumTextPage& PDFiumTextPages::textPage(int index) {
  if (lastIndex_ == index) {
    return last_.text;
  }
  if (kept_ == nullptr) {
    holdLast(own_, index);
    return last_.text;
  }
  KeptFile& file = *static_cast<KeptFile*>(kept_);
  if (auto found = file.pages.find(index); found != file.pages.end()) {
    return found->second.text;
  }
  // The first pages loaded stay; once the scopes hold their most, a page read again by each
  // step of a run stays for the steps that come first to it, and the rest are held one at a
  // time (a bound on memory that a sequence of reads in page order still gains from).
  ProcessLibrary& library = processLibrary();
  if (library.keptPages >= PDFiumReadScope::maximumPages) {
    holdLast(file.document, index);
    return last_.text;
  }
  KeptFile::Page& page = file.pages[index];
  page.page = session_.loadPage(file.document, index);
  page.text = session_.loadTextPage(page.page);
  ++library.keptPages;
  return page.text;
}

}  // namespace velkano
