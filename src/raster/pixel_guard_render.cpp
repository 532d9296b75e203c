// Rendering for the pixel check: input and output pages drawn by PDFium, one pair per plan.

#include <optional>
#include <utility>
#include <vector>

#include "model/page_geometry.h"
#include "pdf/pdfium_renderer.h"
#include "platform/rgba_canvas.h"
#include "raster/media_boxes.h"
#include "raster/pixel_guard.h"

namespace velkano {

namespace {

// The request that draws page `pageIndex` of `file` with media box `media` at `scale`; no
// drawing when the media box is empty or the scaled size cannot be made.
PDFiumPageRequest renderRequest(std::size_t file,
                                std::int64_t pageIndex,
                                const std::optional<Rect>& media,
                                double scale) {
  PDFiumPageRequest request;
  request.file = file;
  request.pageIndex = pageIndex;
  if (!media || media->isNull() || !(media->width > 0) || !(media->height > 0)) {
    return request;
  }
  std::optional<PixelSize> size =
      RgbaCanvas::scaledSize(media->width, media->height, scale, PixelRounding::halfAwayFromZero);
  if (size) {
    request.render = PDFiumRenderSpec{*media, scale, *size};
  }
  return request;
}

// The raster of a drawn page; absent when it was not drawn.
std::optional<PixelGuard::Raster> rasterOf(const PDFiumPageContent& content,
                                           const PDFiumPageRequest& request) {
  if (content.status != PDFiumPageStatus::ok || !request.render || content.canvas.empty()) {
    return std::nullopt;
  }
  const RgbaCanvas& canvas = content.canvas;
  return PixelGuard::Raster{canvas.pixels(), canvas.width(), canvas.height(),
                            static_cast<std::int64_t>(canvas.rowBytes()), request.render->media};
}

PixelCheck renderFailed(std::int64_t page) {
  return PixelCheck{page, "text_layer+pixel", "uncertain",  0,
                    0,    "render_failed",    std::nullopt, PixelBoxSource::textLayer};
}

}  // namespace

std::optional<PixelGuard::Raster> PixelGuard::renderPage(const std::filesystem::path& file,
                                                         std::int64_t pageIndex,
                                                         double scale) {
  PDFiumPageRequest request = renderRequest(0, pageIndex, MediaBoxes(file).of(pageIndex), scale);
  if (!request.render) {
    return std::nullopt;
  }
  std::optional<Raster> raster;
  PDFiumRenderer::visitPages(file, {request},
                             [&](PDFiumPageContent& page) { raster = rasterOf(page, request); });
  return raster;
}

std::vector<OCRPixelPlan> PixelGuard::grownPlans(const std::filesystem::path& input,
                                                 std::vector<OCRPixelPlan> plans,
                                                 double scale) {
  if (plans.empty()) {
    return plans;
  }
  const MediaBoxes media(input);
  if (!media.opened()) {
    return plans;
  }
  // The pages as checkPixels draws them (one render spec per page), one page at a time.
  // Inside a run's read scope each drawing is kept for checkPixels, which draws the same.
  std::vector<PDFiumPageRequest> requests;
  requests.reserve(plans.size());
  for (const OCRPixelPlan& plan : plans) {
    requests.push_back(renderRequest(
        0, plan.pageIndex, hasHitGeometry(plan) ? media.of(plan.pageIndex) : std::nullopt, scale));
    requests.back().kept = PDFiumPageRequest::Kept::keep;
  }
  std::size_t next = 0;
  PDFiumRenderer::visitPages(input, requests, [&](PDFiumPageContent& page) {
    const std::size_t index = next++;
    if (index >= plans.size()) {
      return;
    }
    const std::optional<Raster> raster = rasterOf(page, requests[index]);
    if (!raster) {
      return;
    }
    OCRPixelPlan& plan = plans[index];
    for (std::size_t k = 0; k < plan.runs.size(); ++k) {
      plan.runs[k] = growAlongLine(plan.runs[k], plan.lineOf(k), *raster, scale).box;
    }
  });
  return plans;
}

std::vector<PixelCheck> PixelGuard::checkPixels(const std::filesystem::path& input,
                                                const std::filesystem::path& output,
                                                const std::vector<OCRPixelPlan>& plans,
                                                TextRedactionStyle style,
                                                const RegionBoxes& regionBoxes,
                                                double scale) {
  std::vector<PixelCheck> checks;
  if (plans.empty()) {
    return checks;
  }
  checks.reserve(plans.size());
  const MediaBoxes inputMedia(input);
  const MediaBoxes outputMedia(output);
  if (!inputMedia.opened() || !outputMedia.opened()) {
    for (const OCRPixelPlan& plan : plans) {
      checks.push_back(renderFailed(plan.pageIndex));
    }
    return checks;
  }
  // One group per plan: its page of the input (file 0) and of the output (file 1), drawn only
  // when the plan has boxes to compare. A plan without boxes still loads its pages, so that
  // an unreadable file is reported as such. An input page grownPlans drew in the same read
  // scope is taken from there.
  std::vector<std::vector<PDFiumPageRequest>> groups;
  groups.reserve(plans.size());
  for (const OCRPixelPlan& plan : plans) {
    const bool draw = hasHitGeometry(plan);
    groups.push_back({renderRequest(0, plan.pageIndex,
                                    draw ? inputMedia.of(plan.pageIndex) : std::nullopt, scale),
                      renderRequest(1, plan.pageIndex,
                                    draw ? outputMedia.of(plan.pageIndex) : std::nullopt, scale)});
    groups.back()[0].kept = PDFiumPageRequest::Kept::reuse;
  }
  PDFiumRenderer::visitGroups(
      {input, output}, groups, [&](std::size_t g, std::vector<PDFiumPageContent>& pages) {
        const OCRPixelPlan& plan = plans[g];
        if (pages.size() != 2 || pages[0].status == PDFiumPageStatus::documentNotLoaded ||
            pages[1].status == PDFiumPageStatus::documentNotLoaded) {
          checks.push_back(renderFailed(plan.pageIndex));
          return;
        }
        if (!hasHitGeometry(plan)) {
          checks.push_back(comparePlan(plan, Raster{}, Raster{}, style, nullptr, scale));
          return;
        }
        std::optional<Raster> before = rasterOf(pages[0], groups[g][0]);
        std::optional<Raster> after = rasterOf(pages[1], groups[g][1]);
        if (!before || !after) {
          checks.push_back(renderFailed(plan.pageIndex));
          return;
        }
        auto regions = regionBoxes.find(plan.pageIndex);
        checks.push_back(comparePlan(plan, *before, *after, style,
                                     regions == regionBoxes.end() ? nullptr : &regions->second,
                                     scale));
      });
  // Every group is visited; this only guards the one-check-per-plan promise.
  while (checks.size() < plans.size()) {
    checks.push_back(renderFailed(plans[checks.size()].pageIndex));
  }
  return checks;
}

}  // namespace velkano
