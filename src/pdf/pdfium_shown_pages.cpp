#include "pdf/pdfium_shown_pages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "pdf/pdfium_text_page.h"

namespace velkano {

namespace {

// FPDF_PageToDevice answers whole pixels; it maps onto a page this many times larger, so
// that a point lands to 1/16 of a pixel.
constexpr int kSubpixels = 16;
// Forms inside forms deeper than this are left as they are (PDFium draws fewer levels).
constexpr int kMaxFormDepth = 32;

struct LoadedFile {
  PDFiumDocument document;
  bool tried = false;  // loaded (or tried) since the visit began
  int pagesTaken = 0;  // pages with images loaded since the document was loaded
};

void load(const PDFiumSession& pdfium, const std::filesystem::path& path, LoadedFile& file) {
  file.document.reset();
  file.document = pdfium.loadDocument(path);
  file.tried = true;
  file.pagesTaken = 0;
}

// The crop box a shown page sets from the request's media box, as PDFium takes it.
struct CropBox {
  float left = 0, bottom = 0, right = 0, top = 0;
};
CropBox cropBoxOf(const Rect& media) {
  return CropBox{static_cast<float>(media.minX()), static_cast<float>(media.minY()),
                 static_cast<float>(media.maxX()), static_cast<float>(media.maxY())};
}

// Whether a shared page's box can be put back after a shown page set its crop box to
// `media`: it has a crop box of its own (set back as it was), or none and a media box that
// is `media` already (so the crop box set changes none of its dimensions).
bool cropBoxRestorable(const PDFiumAPI& api, FPDF_PAGE page, const Rect& media) {
  float left = 0, bottom = 0, right = 0, top = 0;
  if (api.FPDFPage_GetCropBox(page, &left, &bottom, &right, &top)) {
    return true;
  }
  if (!api.FPDFPage_GetMediaBox(page, &left, &bottom, &right, &top)) {
    return false;
  }
  const CropBox set = cropBoxOf(media.standardized());
  return std::min(left, right) == set.left && std::max(left, right) == set.right &&
         std::min(bottom, top) == set.bottom && std::max(bottom, top) == set.top;
}

// Text objects filled or stroked become invisible; those that also clip keep only the clip.
// Each one changed is added to `changed` with its mode before, when it is given.
void hideTextObjects(const PDFiumAPI& api,
                     FPDF_PAGEOBJECT object,
                     int depth,
                     std::vector<std::pair<FPDF_PAGEOBJECT, int>>* changed) {
  const int type = api.FPDFPageObj_GetType(object);
  if (type == FPDF_PAGEOBJ_TEXT) {
    const int mode = api.FPDFTextObj_GetTextRenderMode(object);
    int hidden = mode;
    if (mode >= 0 && mode <= FPDF_TEXTRENDERMODE_FILL_STROKE) {
      hidden = FPDF_TEXTRENDERMODE_INVISIBLE;
    } else if (mode >= FPDF_TEXTRENDERMODE_FILL_CLIP &&
               mode <= FPDF_TEXTRENDERMODE_FILL_STROKE_CLIP) {
      hidden = FPDF_TEXTRENDERMODE_CLIP;
    }
    if (hidden != mode) {
      if (changed != nullptr) {
        changed->emplace_back(object, mode);
      }
      api.FPDFTextObj_SetTextRenderMode(object, hidden);
    }
    return;
  }
  if (type != FPDF_PAGEOBJ_FORM || depth >= kMaxFormDepth) {
    return;
  }
  const int count = std::max(api.FPDFFormObj_CountObjects(object), 0);
  for (int i = 0; i < count; ++i) {
    if (FPDF_PAGEOBJECT child = api.FPDFFormObj_GetObject(object, static_cast<unsigned long>(i))) {
      hideTextObjects(api, child, depth + 1, changed);
    }
  }
}

bool objectDrawsImage(const PDFiumAPI& api, FPDF_PAGEOBJECT object, int depth) {
  const int type = api.FPDFPageObj_GetType(object);
  if (type == FPDF_PAGEOBJ_IMAGE) {
    return true;
  }
  if (type != FPDF_PAGEOBJ_FORM || depth >= kMaxFormDepth) {
    return false;
  }
  const int count = std::max(api.FPDFFormObj_CountObjects(object), 0);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT child = api.FPDFFormObj_GetObject(object, static_cast<unsigned long>(i));
    if (child != nullptr && objectDrawsImage(api, child, depth + 1)) {
      return true;
    }
  }
  return false;
}

bool pageDrawsImage(const PDFiumAPI& api, FPDF_PAGE page) {
  const int objects = std::max(api.FPDFPage_CountObjects(page), 0);
  for (int i = 0; i < objects; ++i) {
    FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page, i);
    if (object != nullptr && objectDrawsImage(api, object, 0)) {
      return true;
    }
  }
  return false;
}

// PDFium's BGRA pixels as opaque RGBA, in place. Where bytes are stored little end first,
// four pixels at a time as words (blue and red trade places, alpha becomes 0xFF), then one.
void bgraToOpaqueRgba(std::uint8_t* pixels, std::size_t bytes) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    using Words = std::uint32_t __attribute__((vector_size(16)));
    for (; i + sizeof(Words) <= bytes; i += sizeof(Words)) {
      Words words;
      std::memcpy(&words, pixels + i, sizeof(Words));
      words = ((words >> 16) & 0xFFu) | (words & 0xFF00u) | ((words & 0xFFu) << 16) | 0xFF000000u;
      std::memcpy(pixels + i, &words, sizeof(Words));
    }
  }
  for (; i + 4 <= bytes; i += 4) {
    std::swap(pixels[i], pixels[i + 2]);
    pixels[i + 3] = 0xFF;
  }
}

}  // namespace

PDFiumShownPage::PDFiumShownPage(const PDFiumSession& pdfium,
                                 PDFiumPage page,
                                 const PDFiumShownPageRequest& request,
                                 bool shared,
                                 const PDFiumTextPage* text)
    : pdfium_(&pdfium), page_(std::move(page)), pageIndex_(request.pageIndex) {
  if (!page_ || !pdfium.available()) {
    return;
  }
  shared_ = shared;
  const PDFiumAPI& api = pdfium.api();
  if (request.charBoxes) {
    PDFiumTextPage loadedText;
    if (text == nullptr || !*text) {
      loadedText = pdfium.loadTextPage(page_);
      text = &loadedText;
    }
    std::vector<int> indices;
    charBoxes_ = request.charInk ? PDFiumTextPageReader::charBoxes(api, *text)
                                 : PDFiumTextPageReader::charBoxesWithoutInk(api, *text, indices);
  }
  drawsImage_ = pageDrawsImage(api, page_.get());
  const Rect media = request.media.standardized();
  if (media.isNull() || !(media.width > 0) || !(media.height > 0) || !std::isfinite(media.x) ||
      !std::isfinite(media.y) || !std::isfinite(media.width) || !std::isfinite(media.height)) {
    return;
  }
  if (shared_) {
    hadCropBox_ = api.FPDFPage_GetCropBox(page_.get(), &cropBox_[0], &cropBox_[1], &cropBox_[2],
                                          &cropBox_[3]) != 0;
  }
  const CropBox crop = cropBoxOf(media);
  api.FPDFPage_SetCropBox(page_.get(), crop.left, crop.bottom, crop.right, crop.top);
  // The page as displayed: PDFium's width and height follow its rotation.
  const std::optional<PixelSize> size = RgbaCanvas::scaledSize(
      api.FPDF_GetPageWidthF(page_.get()), api.FPDF_GetPageHeightF(page_.get()), request.scale,
      PixelRounding::halfAwayFromZero);
  if (!size || size->width > std::numeric_limits<int>::max() / kSubpixels ||
      size->height > std::numeric_limits<int>::max() / kSubpixels) {
    return;
  }
  size_ = *size;
  loaded_ = true;
}

PDFiumShownPage::~PDFiumShownPage() {
  restore();
}

PDFiumShownPage::PDFiumShownPage(PDFiumShownPage&& other) noexcept
    : pdfium_(other.pdfium_),
      page_(std::move(other.page_)),
      shared_(std::exchange(other.shared_, false)),
      hadCropBox_(other.hadCropBox_),
      hiddenModes_(std::move(other.hiddenModes_)),
      pageIndex_(other.pageIndex_),
      size_(other.size_),
      loaded_(other.loaded_),
      drawsImage_(other.drawsImage_),
      charBoxes_(std::move(other.charBoxes_)) {
  std::copy(std::begin(other.cropBox_), std::end(other.cropBox_), std::begin(cropBox_));
}

void PDFiumShownPage::restore() {
  if (!shared_ || !page_ || pdfium_ == nullptr || !pdfium_->available()) {
    return;
  }
  shared_ = false;
  const PDFiumAPI& api = pdfium_->api();
  for (const auto& [object, mode] : hiddenModes_) {
    api.FPDFTextObj_SetTextRenderMode(object, mode);
  }
  hiddenModes_.clear();
  if (hadCropBox_) {
    api.FPDFPage_SetCropBox(page_.get(), cropBox_[0], cropBox_[1], cropBox_[2], cropBox_[3]);
  }
}

std::optional<Point> PDFiumShownPage::pixelOf(Point pagePoint) const {
  if (!loaded_ || !std::isfinite(pagePoint.x) || !std::isfinite(pagePoint.y)) {
    return std::nullopt;
  }
  int x = 0;
  int y = 0;
  if (!pdfium_->api().FPDF_PageToDevice(page_.get(), 0, 0, size_.width * kSubpixels,
                                        size_.height * kSubpixels, 0, pagePoint.x, pagePoint.y, &x,
                                        &y)) {
    return std::nullopt;
  }
  // PDFium saturates what it cannot hold; such a point is far off the page.
  if (x == std::numeric_limits<int>::max() || x == std::numeric_limits<int>::min() ||
      y == std::numeric_limits<int>::max() || y == std::numeric_limits<int>::min()) {
    return std::nullopt;
  }
  return Point{static_cast<double>(x) / kSubpixels, static_cast<double>(y) / kSubpixels};
}

bool PDFiumShownPage::draw(const PixelWindow& window, RgbaCanvas& canvas) const {
  const int x0 = std::clamp(window.x, 0, size_.width);
  const int y0 = std::clamp(window.y, 0, size_.height);
  const int x1 = std::clamp(window.x + std::max(window.width, 0), x0, size_.width);
  const int y1 = std::clamp(window.y + std::max(window.height, 0), y0, size_.height);
  if (!loaded_ || x1 <= x0 || y1 <= y0 || !canvas.reset(x1 - x0, y1 - y0)) {
    canvas.reset(0, 0);
    return false;
  }
  PDFiumBitmap bitmap = pdfium_->createBitmap(canvas.width(), canvas.height(), FPDFBitmap_BGRA,
                                              canvas.data(), static_cast<int>(canvas.rowBytes()));
  if (!bitmap) {
    canvas.reset(0, 0);
    return false;
  }
  // The whole page laid out at the origin, shifted so that the window's corner is the
  // bitmap's; PDFium draws only what falls on the bitmap.
  pdfium_->api().FPDF_RenderPageBitmap(bitmap.get(), page_.get(), -x0, -y0, size_.width,
                                       size_.height, 0, 0);
  bitmap.reset();
  bgraToOpaqueRgba(canvas.data(), canvas.rowBytes() * static_cast<std::size_t>(canvas.height()));
  return true;
}

void PDFiumShownPage::hideText() {
  if (!page_ || pdfium_ == nullptr || !pdfium_->available()) {
    return;
  }
  const PDFiumAPI& api = pdfium_->api();
  const int count = std::max(api.FPDFPage_CountObjects(page_.get()), 0);
  for (int i = 0; i < count; ++i) {
    if (FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page_.get(), i)) {
      hideTextObjects(api, object, 0, shared_ ? &hiddenModes_ : nullptr);
    }
  }
}

void PDFiumShownPages::visitGroups(const std::vector<std::filesystem::path>& files,
                                   const std::vector<std::vector<PDFiumShownPageRequest>>& groups,
                                   const GroupVisitor& visit) {
  PDFiumSession pdfium;
  // The pages a read scope keeps, when one lives (each file's own document is then loaded
  // only for the pages it does not keep).
  std::vector<std::unique_ptr<PDFiumTextPages>> kept(files.size());
  // (No more files than the scope keeps: a reader's file then stays kept while it lives.)
  if (pdfium.available() && PDFiumReadScope::active(pdfium) &&
      files.size() <= PDFiumReadScope::maximumFiles) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      kept[i] = std::make_unique<PDFiumTextPages>(pdfium, files[i]);
    }
  }
  std::vector<LoadedFile> loaded(files.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // A document is loaded again only between groups, when none of its pages is open.
    for (std::size_t i = 0; i < loaded.size(); ++i) {
      if (loaded[i].document && loaded[i].pagesTaken >= kPagesPerLoad) {
        load(pdfium, files[i], loaded[i]);
      }
    }
    std::vector<PDFiumShownPage> pages;
    pages.reserve(groups[g].size());
    for (const PDFiumShownPageRequest& request : groups[g]) {
      PDFiumPage page;
      bool shared = false;
      const PDFiumTextPage* keptText = nullptr;
      if (request.file < loaded.size()) {
        const PDFiumTextPages* scope = kept[request.file].get();
        FPDF_PAGE keptPage =
            scope != nullptr && request.pageIndex >= 0 &&
                    request.pageIndex < static_cast<std::int64_t>(scope->pageCount())
                ? scope->keptPage(static_cast<int>(request.pageIndex))
                : nullptr;
        // A page shown twice in one group (two files of the same bytes) is loaded for each:
        // what one of them changes must not reach the other. A page that draws an image is
        // loaded for the visit too: the images it draws stay decoded while it is loaded.
        const bool inGroup = std::any_of(
            pages.begin(), pages.end(),
            [&](const PDFiumShownPage& other) { return other.page_.get() == keptPage; });
        if (keptPage != nullptr && !inGroup &&
            cropBoxRestorable(pdfium.api(), keptPage, request.media) &&
            !pageDrawsImage(pdfium.api(), keptPage)) {
          page = PDFiumPage(keptPage, nullptr);  // the scope's: not closed here
          shared = true;
          if (request.charBoxes) {
            keptText = &kept[request.file]->textPage(static_cast<int>(request.pageIndex));
          }
        } else {
          LoadedFile& file = loaded[request.file];
          if (!file.tried) {
            load(pdfium, files[request.file], file);
          }
          const int count =
              file.document ? std::max(pdfium.api().FPDF_GetPageCount(file.document.get()), 0) : 0;
          if (request.pageIndex >= 0 && request.pageIndex < count) {
            page = pdfium.loadPage(file.document, static_cast<int>(request.pageIndex));
          }
        }
      }
      pages.emplace_back(pdfium, std::move(page), request, shared, keptText);
      if (request.file < loaded.size() && !shared && pages.back().drawsImage()) {
        ++loaded[request.file].pagesTaken;
      }
    }
    visit(g, pages);
  }
}

}  // namespace velkano
