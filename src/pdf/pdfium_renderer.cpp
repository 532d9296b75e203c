#include "pdf/pdfium_renderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pdf/file_digest.h"
#include "pdf/pdfium_kept_renders.h"
#include "pdf/pdfium_library.h"
#include "pdf/pdfium_text_page.h"
#include "pdf/text_search.h"

namespace velkano {

namespace {

using PDFiumSearch = PDFiumHandle<FPDF_SCHHANDLE>;

struct LoadedFile {
  PDFiumDocument document;
  std::int64_t pageCount = 0;
  int renders = 0;  // pages drawn since the document was loaded
};

void load(const PDFiumSession& pdfium, const std::filesystem::path& path, LoadedFile& file) {
  file.document.reset();
  file.document = pdfium.loadDocument(path);
  file.pageCount =
      file.document ? std::max(pdfium.api().FPDF_GetPageCount(file.document.get()), 0) : 0;
  file.renders = 0;
}

// One rectangle per case-insensitive match of each term: the union of its text rectangles.
std::vector<Rect> findRects(const PDFiumAPI& api,
                            const PDFiumTextPage& textPage,
                            const std::vector<std::string>& terms) {
  std::vector<Rect> rects;
  if (!textPage) {
    return rects;
  }
  // Every match starts at a later character, so a page has at most one per character.
  const int chars = std::max(api.FPDFText_CountChars(textPage.get()), 0);
  for (const std::string& term : terms) {
    std::u16string wide = utf8ToUtf16(term);
    if (wide.empty()) {
      continue;
    }
    std::vector<FPDF_WCHAR> needle(wide.begin(), wide.end());
    needle.push_back(0);
    PDFiumSearch search(api.FPDFText_FindStart(textPage.get(), needle.data(), 0, 0),
                        api.FPDFText_FindClose);
    if (!search) {
      continue;
    }
    for (int found = 0; found <= chars && api.FPDFText_FindNext(search.get()); ++found) {
      const int first = api.FPDFText_GetSchResultIndex(search.get());
      const int count = api.FPDFText_GetSchCount(search.get());
      if (first < 0 || count < 1 || first > chars - count) {
        continue;
      }
      std::vector<Rect> parts;
      PDFiumTextPageReader::appendRangeRects(api, textPage.get(), first, first + count - 1, parts);
      Rect united = Rect::null();
      for (const Rect& part : parts) {
        united = united.unionWith(part);
      }
      if (!united.isNull()) {
        rects.push_back(united);
      }
    }
  }
  return rects;
}

// Draws the page into `canvas` as PDFiumRenderSpec describes; false when the bitmap cannot
// be made (the canvas is then empty).
bool render(const PDFiumSession& pdfium,
            const PDFiumPage& page,
            const PDFiumRenderSpec& spec,
            RgbaCanvas& canvas) {
  const Rect media = spec.media.standardized();
  if (media.isNull() || !std::isfinite(spec.scale) || spec.scale <= 0 ||
      !canvas.reset(spec.size.width, spec.size.height)) {
    canvas.reset(0, 0);
    return false;
  }
  // The canvas's drawing space with its rows counted from the top: y flipped.
  const double height = static_cast<double>(canvas.height());
  PDFiumDrawSpec draw;
  draw.media = media;
  draw.pageToPixel = spec.pageToCanvas() * AffineTransform{1, 0, 0, -1, 0, height};
  draw.clip = Rect::null();
  if (!PDFiumRenderer::draw(pdfium, page, draw, canvas)) {
    canvas.reset(0, 0);
    return false;
  }
  return true;
}

// Draws the page's form fields over what is drawn already (BGRA, before the swap), only
// inside `clip` (pixels, within the canvas): a bitmap over that part of the buffer, the page
// placed as the draw request's page-to-pixel transform places it.
void drawForm(const PDFiumSession& pdfium,
              const PDFiumPage& page,
              const PDFiumDrawSpec& spec,
              const Rect& clip,
              RgbaCanvas& canvas) {
  const std::optional<PDFiumFormPlacement> placed =
      PDFiumRenderer::formPlacement(spec.media, spec.pageToPixel);
  if (!placed || placed->width <= 0 || placed->height <= 0) {
    return;
  }
  const int x0 = static_cast<int>(std::floor(clip.minX()));
  const int y0 = static_cast<int>(std::floor(clip.minY()));
  const int x1 = std::min(canvas.width(), static_cast<int>(std::ceil(clip.maxX())));
  const int y1 = std::min(canvas.height(), static_cast<int>(std::ceil(clip.maxY())));
  if (x0 < 0 || y0 < 0 || x1 <= x0 || y1 <= y0) {
    return;
  }
  std::uint8_t* first = canvas.data() + canvas.rowBytes() * static_cast<std::size_t>(y0) +
                        4 * static_cast<std::size_t>(x0);
  PDFiumBitmap part = pdfium.createBitmap(x1 - x0, y1 - y0, FPDFBitmap_BGRA, first,
                                          static_cast<int>(canvas.rowBytes()));
  if (!part) {
    return;
  }
  pdfium.api().FPDF_FFLDraw(spec.form, part.get(), page.get(), placed->left - x0, placed->top - y0,
                            placed->width, placed->height, placed->rotate, FPDF_ANNOT);
}

// Fills `content` for one request; `canvas` holds the buffer to draw into. A drawing of the
// page kept before (`kept`) is copied there instead of drawing it again.
void readPage(const PDFiumSession& pdfium,
              const std::vector<LoadedFile>& files,
              const PDFiumPageRequest& request,
              const RgbaCanvas* kept,
              PDFiumPageContent& content) {
  content.file = request.file;
  content.pageIndex = request.pageIndex;
  if (request.file >= files.size() || !files[request.file].document) {
    content.status = PDFiumPageStatus::documentNotLoaded;
    return;
  }
  const LoadedFile& file = files[request.file];
  content.documentPageCount = file.pageCount;
  if (request.pageIndex < 0 || request.pageIndex >= file.pageCount) {
    content.status = PDFiumPageStatus::pageNotLoaded;
    return;
  }
  PDFiumPage page = pdfium.loadPage(file.document, static_cast<int>(request.pageIndex));
  if (!page) {
    content.status = PDFiumPageStatus::pageNotLoaded;
    return;
  }
  // Text first, from the page as stored.
  if (request.charBoxes || !request.findTerms.empty()) {
    PDFiumTextPage textPage = pdfium.loadTextPage(page);
    if (request.charBoxes) {
      content.charBoxes = PDFiumTextPageReader::charBoxes(pdfium.api(), textPage);
    }
    content.findRects = findRects(pdfium.api(), textPage, request.findTerms);
  }
  content.status = PDFiumPageStatus::ok;
  if (request.render && kept != nullptr) {
    content.canvas = *kept;
  } else if (request.render && !render(pdfium, page, *request.render, content.canvas)) {
    content.status = PDFiumPageStatus::renderFailed;
  }
}

// The files' contents, read for the requests that keep or reuse a drawing, and only inside a
// read scope (outside one nothing is kept).
std::vector<std::optional<FileDigest::Contents>> keptFileKeys(
    const PDFiumSession& pdfium,
    const std::vector<std::filesystem::path>& files,
    const std::vector<std::vector<PDFiumPageRequest>>& groups) {
  std::vector<std::optional<FileDigest::Contents>> keys(files.size());
  if (!PDFiumReadScope::active(pdfium)) {
    return keys;
  }
  // A request to reuse can only be met when something is kept.
  const bool anyKept = !PDFiumKeptRenders::empty(pdfium);
  std::vector<bool> wanted(files.size(), false);
  for (const std::vector<PDFiumPageRequest>& group : groups) {
    for (const PDFiumPageRequest& request : group) {
      if (request.render && request.file < files.size() &&
          (request.kept == PDFiumPageRequest::Kept::keep ||
           (request.kept == PDFiumPageRequest::Kept::reuse && anyKept))) {
        wanted[request.file] = true;
      }
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (wanted[i]) {
      keys[i] = FileDigest::contents(files[i]);
    }
  }
  return keys;
}

std::optional<PDFiumKeptRenders::Key> keptKey(
    const std::vector<std::optional<FileDigest::Contents>>& files,
    const PDFiumPageRequest& request) {
  if (!request.render || request.kept == PDFiumPageRequest::Kept::none ||
      request.file >= files.size() || !files[request.file]) {
    return std::nullopt;
  }
  const PDFiumRenderSpec& spec = *request.render;
  return PDFiumKeptRenders::Key{*files[request.file], request.pageIndex, spec.media, spec.scale,
                                spec.size};
}

}  // namespace

void PDFiumRenderer::visitGroups(const std::vector<std::filesystem::path>& files,
                                 const std::vector<std::vector<PDFiumPageRequest>>& groups,
                                 const GroupVisitor& visit) {
  PDFiumSession pdfium;
  std::vector<LoadedFile> loaded(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    load(pdfium, files[i], loaded[i]);
  }
  const std::vector<std::optional<FileDigest::Contents>> fileKeys =
      keptFileKeys(pdfium, files, groups);
  // Canvas buffers are kept from one group to the next, slot by slot.
  std::vector<RgbaCanvas> buffers;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::vector<PDFiumPageRequest>& group = groups[g];
    buffers.resize(std::max(buffers.size(), group.size()));
    std::vector<PDFiumPageContent> pages(group.size());
    for (std::size_t k = 0; k < group.size(); ++k) {
      const std::optional<PDFiumKeptRenders::Key> key = keptKey(fileKeys, group[k]);
      const RgbaCanvas* kept = key && group[k].kept == PDFiumPageRequest::Kept::reuse
                                   ? PDFiumKeptRenders::find(pdfium, *key)
                                   : nullptr;
      if (group[k].render && kept == nullptr && group[k].file < loaded.size()) {
        LoadedFile& file = loaded[group[k].file];
        if (file.document && file.renders >= kRendersPerLoad) {
          load(pdfium, files[group[k].file], file);
        }
        ++file.renders;
      }
      pages[k].canvas = std::move(buffers[k]);
      readPage(pdfium, loaded, group[k], kept, pages[k]);
      if (kept != nullptr) {
        PDFiumKeptRenders::drop(pdfium, *key);
      } else if (key && group[k].kept == PDFiumPageRequest::Kept::keep &&
                 pages[k].status == PDFiumPageStatus::ok) {
        PDFiumKeptRenders::keep(pdfium, *key, pages[k].canvas);
      }
      if (!group[k].render || pages[k].status != PDFiumPageStatus::ok) {
        buffers[k] = std::move(pages[k].canvas);
        pages[k].canvas = RgbaCanvas();
      }
    }
    visit(g, pages);
    for (std::size_t k = 0; k < group.size() && k < pages.size(); ++k) {
      if (!pages[k].canvas.empty() || buffers[k].empty()) {
        buffers[k] = std::move(pages[k].canvas);
      }
    }
  }
}

std::optional<PDFiumFormPlacement> PDFiumRenderer::formPlacement(const Rect& media,
                                                                 const AffineTransform& t) {
  const Rect box = media.standardized();
  if (box.isNull() || !std::isfinite(t.determinant()) || t.determinant() == 0 ||
      !std::isfinite(t.tx) || !std::isfinite(t.ty)) {
    return std::nullopt;
  }
  // The page's corners: its origin (bottom left), its top left and its bottom right.
  const Point origin = t.apply({box.minX(), box.minY()});
  const Point top = t.apply({box.minX(), box.maxY()});
  const Point right = t.apply({box.maxX(), box.minY()});
  const Point far = t.apply({box.maxX(), box.maxY()});
  const double left = std::min({origin.x, top.x, right.x, far.x});
  const double high = std::min({origin.y, top.y, right.y, far.y});
  const double wide = std::max({origin.x, top.x, right.x, far.x}) - left;
  const double tall = std::max({origin.y, top.y, right.y, far.y}) - high;
  // Too large for PDFium's integer rectangle: not drawn.
  constexpr double kLimit = 1 << 24;
  if (std::abs(left) > kLimit || std::abs(high) > kLimit || wide > kLimit || tall > kLimit) {
    return std::nullopt;
  }
  // Where PDFium puts the three corners for each quarter turn (its display matrix, with
  // pixel rows from the top): origin, top left, bottom right.
  const double l = left;
  const double r = left + wide;
  const double tp = high;
  const double b = high + tall;
  const Point expected[4][3] = {{{l, b}, {l, tp}, {r, b}},
                                {{l, tp}, {r, tp}, {l, b}},
                                {{r, tp}, {r, b}, {l, tp}},
                                {{r, b}, {l, b}, {r, tp}}};
  auto near = [](Point a, Point e) {
    return std::abs(a.x - e.x) < 0.75 && std::abs(a.y - e.y) < 0.75;
  };
  for (int turn = 0; turn < 4; ++turn) {
    if (near(origin, expected[turn][0]) && near(top, expected[turn][1]) &&
        near(right, expected[turn][2])) {
      return PDFiumFormPlacement{
          static_cast<int>(std::lround(left)), static_cast<int>(std::lround(high)),
          static_cast<int>(std::lround(wide)), static_cast<int>(std::lround(tall)), turn};
    }
  }
  return std::nullopt;
}

bool PDFiumRenderer::draw(const PDFiumSession& pdfium,
                          const PDFiumPage& page,
                          const PDFiumDrawSpec& spec,
                          RgbaCanvas& canvas) {
  const PDFiumAPI& api = pdfium.api();
  const Rect media = spec.media.standardized();
  const AffineTransform& t = spec.pageToPixel;
  if (media.isNull() || canvas.empty() || !std::isfinite(t.determinant()) || t.determinant() == 0 ||
      !std::isfinite(t.tx) || !std::isfinite(t.ty)) {
    return false;
  }
  api.FPDFPage_SetRotation(page.get(), 0);
  api.FPDFPage_SetCropBox(page.get(), static_cast<float>(media.minX()),
                          static_cast<float>(media.minY()), static_cast<float>(media.maxX()),
                          static_cast<float>(media.maxY()));
  // PDFium writes BGRA over our buffer; we swap to RGBA afterwards.
  PDFiumBitmap bitmap = pdfium.createBitmap(canvas.width(), canvas.height(), FPDFBitmap_BGRA,
                                            canvas.data(), static_cast<int>(canvas.rowBytes()));
  if (!bitmap) {
    return false;
  }
  // PDFium's matrix acts on its own page space: the crop box's top-left corner at the origin,
  // one unit per point, y down, i.e. (u, v) = (x - minX, maxY - y). Our transform composed
  // with the inverse of that gives the matrix it wants.
  const double minX = media.minX();
  const double maxY = media.maxY();
  const FS_MATRIX matrix{static_cast<float>(t.a),
                         static_cast<float>(t.b),
                         static_cast<float>(-t.c),
                         static_cast<float>(-t.d),
                         static_cast<float>(t.a * minX + t.c * maxY + t.tx),
                         static_cast<float>(t.b * minX + t.d * maxY + t.ty)};
  Rect clip = Rect{0, 0, static_cast<double>(canvas.width()), static_cast<double>(canvas.height())};
  if (!spec.clip.isNull()) {
    clip = clip.intersection(spec.clip.standardized());
    if (clip.isNull()) {
      return true;
    }
  }
  const FS_RECTF clipping{static_cast<float>(clip.minX()), static_cast<float>(clip.minY()),
                          static_cast<float>(clip.maxX()), static_cast<float>(clip.maxY())};
  api.FPDF_RenderPageBitmapWithMatrix(bitmap.get(), page.get(), &matrix, &clipping,
                                      spec.annotations ? FPDF_ANNOT : 0);
  bitmap.reset();
  if (spec.form != nullptr) {
    drawForm(pdfium, page, spec, clip, canvas);
  }
  std::uint8_t* p = canvas.data();
  std::uint8_t* end = p + canvas.rowBytes() * static_cast<std::size_t>(canvas.height());
  for (; p != end; p += 4) {
    std::swap(p[0], p[2]);
    p[3] = 0xFF;
  }
  return true;
}

void PDFiumRenderer::visitPages(const std::filesystem::path& file,
                                const std::vector<PDFiumPageRequest>& requests,
                                const PageVisitor& visit) {
  std::vector<std::vector<PDFiumPageRequest>> groups;
  groups.reserve(requests.size());
  for (PDFiumPageRequest request : requests) {
    request.file = 0;
    groups.push_back({std::move(request)});
  }
  visitGroups({file}, groups,
              [&](std::size_t, std::vector<PDFiumPageContent>& pages) { visit(pages.front()); });
}

}  // namespace velkano
