/*
 * Turns PDF character boxes into redaction marks and writes those marks over a page. A match run
 * goes through runMarks, which picks rectangles from lineRects for upright text or the
 * quadrilaterals of HitGlyphs for the rest, while mergeRects tidies rectangles that come from
 * elsewhere. Both lineRects and mergeRects rely on groupLines to sort boxes into text lines.
 * appendOverlay then renders the marks as content operators and is the one step here that changes
 * the document. Nothing is kept between calls.
 */
#include "precision/page_overlay.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "pdf/text_search.h"
#include "precision/hit_glyphs.h"

namespace velkano {

namespace {

constexpr double minimumExtent = 0.05;

// Empty text counts as blank, because the loop then finds no unit to refuse.
bool isBlank(std::string_view text) {
  // Every white-space character lies in the Basic Multilingual Plane.
  for (char16_t unit : utf8ToUtf16(text)) {
    if (!u_isUWhiteSpace(static_cast<UChar32>(unit))) {
      return false;
    }
  }
  return true;
}

// A width or height of exactly 0.05 is refused, and so is a NaN, since comparing with it is false.
// An infinite extent passes, which is why mergeRects asks finite as well.
bool usable(const Rect& r) {
  return r.width > minimumExtent && r.height > minimumExtent;
}

bool finite(const Rect& r) {
  return std::isfinite(r.minX()) && std::isfinite(r.maxX()) && std::isfinite(r.minY()) &&
         std::isfinite(r.maxY());
}

// More than half the smaller height shared vertically.
bool sameLine(const Rect& a, const Rect& b) {
  // Negative when the two lie apart, so the test below fails. With heights 10 and 6 the overlap
  // must exceed 3.
  double overlap = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
  return overlap > 0.5 * std::min(a.height, b.height);
}

// Stable sort by centre y, then grouping: an item joins the first line whose first item
// shares more than half the smaller height with it.
template <typename T, typename RectOf>
std::vector<std::vector<T>> groupLines(std::vector<T> items, RectOf rectOf) {
  // With y pointing up, lines come out from the bottom of the page to the top.
  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return rectOf(a).midY() < rectOf(b).midY(); });
  std::vector<std::vector<T>> lines;
  for (T& item : items) {
    // Comparing with the first item keeps a line from creeping upwards along a chain. Three boxes
    // of height 10 at y 0, 4 and 8: the second shares 6 with the first and joins, the third shares
    // only 2 with it and starts a new line, though it shares 6 with the second.
    auto line = std::find_if(lines.begin(), lines.end(), [&](const std::vector<T>& l) {
      return sameLine(rectOf(l.front()), rectOf(item));
    });
    if (line == lines.end()) {
      lines.push_back({std::move(item)});
    } else {
      line->push_back(std::move(item));
    }
  }
  for (auto& line : lines) {
    // The gap walk in mergeRects needs this left-to-right order.
    std::stable_sort(line.begin(), line.end(),
                     [&](const T& a, const T& b) { return rectOf(a).minX() < rectOf(b).minX(); });
  }
  return lines;
}

// The value at position n/2 of the ascending sort (the upper middle for even n).
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // Needs at least one value. lineRect meets this because groupLines never makes an empty line.
  return values[values.size() / 2];
}

// Ascending and distinct, as the binary searches in lineRect require. Rounding to a tenth folds
// near-equal baselines together: 700.04 and 699.98 both become 700.0.
std::vector<double> pageBaselines(const std::vector<PDFCharBox>& boxes) {
  std::vector<double> baselines;
  baselines.reserve(boxes.size());
  for (const PDFCharBox& box : boxes) {
    baselines.push_back(std::round(box.baselineY * 10) / 10);
  }
  std::sort(baselines.begin(), baselines.end());
  baselines.erase(std::unique(baselines.begin(), baselines.end()), baselines.end());
  return baselines;
}

// The width comes from the glyph boxes, the height from baseline and font size. With baseline 700
// and size 10 the mark runs from 697.8 to 707.6; a neighbouring baseline at 712 lowers the top to
// the midpoint 706, while one at 688 has its midpoint at 694 and changes nothing.
Rect lineRect(const std::vector<PDFCharBox>& line, const std::vector<double>& baselines) {
  std::vector<double> bases;
  std::vector<double> sizes;
  std::vector<double> heights;
  Rect span = Rect::null();
  for (const PDFCharBox& box : line) {
    bases.push_back(box.baselineY);
    sizes.push_back(box.fontSize);
    heights.push_back(box.box.height);
    span = span.unionWith(box.box);
  }
  // Medians keep one odd glyph from shifting the mark: sizes 12, 12 and 7 give 12.
  double b = median(bases);
  double s = median(sizes);
  // Glyphs taller than the font size: the text matrix scales the text (a "1 Tf" scaled up,
  // as cairo writes it), and PDFium's size is not what is drawn. The glyphs' own extent is
  // then the size, and the mark covers every glyph whatever the neighbours.
  const bool scaledText = median(heights) > s;
  if (scaledText) {
    s = span.height;
  }
  // The floors of 1 keep tiny text covered: at size 4 the mark reaches 1 below the baseline
  // instead of 0.88.
  double top = b + std::max(0.76 * s, 1.0);
  double bottom = b - std::max(0.22 * s, 1.0);
  // The margin of 0.5 skips the line's own baseline, which rounding may have moved by up to 0.05.
  auto above = std::upper_bound(baselines.begin(), baselines.end(), b + 0.5);
  if (above != baselines.end()) {
    top = std::min(top, (b + *above) / 2);
  }
  // The entry before this position is the nearest baseline more than 0.5 lower; at begin() there
  // is none.
  auto below = std::lower_bound(baselines.begin(), baselines.end(), b - 0.5);
  if (below != baselines.begin()) {
    bottom = std::max(bottom, (b + *std::prev(below)) / 2);
  }
  // Must follow the neighbour limits, since it widens again what they cut from the glyphs.
  if (scaledText) {
    top = std::max(top, span.maxY());
    bottom = std::min(bottom, span.minY());
  }
  return Rect{span.minX(), bottom, span.maxX() - span.minX(), std::max(top - bottom, 0.1)};
}

void appendFixed3(std::string& out, double value) {
  // Room for the longest finite double: 309 digits, a sign, the point and three decimals. Fixed
  // notation matters because PDF numbers have no exponent form.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  if (result.ec == std::errc()) {
    out.append(buffer, result.ptr);
  } else {
    out += "0.000";
  }
}

std::string mark(const Quad& quad, TextRedactionStyle style, BarTone tone) {
  std::string out;
  if (style == TextRedactionStyle::blackBar) {
    appendFixed3(out, grayLevel(tone));
    out += " g\n" + PageOverlay::quadOperator(quad) + "f\n";
    return out;
  }
  // The shorter of the two sides that meet at corner 0 limits the inset.
  const double side = std::min(std::hypot(quad.p[1].x - quad.p[0].x, quad.p[1].y - quad.p[0].y),
                               std::hypot(quad.p[3].x - quad.p[0].x, quad.p[3].y - quad.p[0].y));
  out += "1 1 1 rg\n" + PageOverlay::quadOperator(quad) + "f\n";
  // Painting with f ends the path, so it is written again for the stroke. The negative outset
  // moves the outline inwards.
  out += "0.5 G\n0.7 w\n" + PageOverlay::quadOperator(quad.outset(-std::min(0.25 * side, 0.35))) +
         "S\n";
  return out;
}

// Upright and drawn from left to right, bottom to top: a quadrilateral lineRects would give as
// a rectangle.
bool upright(const Quad& q) {
  constexpr double kSlope = 1e-3;
  const double w = q.p[1].x - q.p[0].x;
  const double h = q.p[3].y - q.p[0].y;
  // A mirrored or half-turned quadrilateral fails on the sign of w or h. The slope limit allows a
  // rise of 0.1 over a width of 100.
  return w > 0 && h > 0 && std::abs(q.p[1].y - q.p[0].y) <= kSlope * w &&
         std::abs(q.p[3].x - q.p[0].x) <= kSlope * h;
}

std::string mark(const Rect& rect, TextRedactionStyle style, BarTone tone) {
  std::string out;
  if (style == TextRedactionStyle::blackBar) {
    appendFixed3(out, grayLevel(tone));
    out += " g\n" + PageOverlay::rectOperator(rect) + "f\n";
    return out;
  }
  // Half the 0.7 line width, so the stroke's outer edge meets the edge of the fill. Below a side
  // of 1.4 a quarter of the side is used instead, which leaves the inner rectangle at least half
  // of each side.
  double inset = std::min(0.25 * std::min(rect.width, rect.height), 0.35);
  Rect inner{rect.x + inset, rect.y + inset, rect.width - 2 * inset, rect.height - 2 * inset};
  out += "1 1 1 rg\n" + PageOverlay::rectOperator(rect) + "f\n";
  out += "0.5 G\n0.7 w\n" + PageOverlay::rectOperator(inner) + "S\n";
  return out;
}

}  // namespace

std::string PageOverlay::pageText(const std::vector<PDFCharBox>& boxes) {
  std::string text;
  for (const PDFCharBox& box : boxes) {
    text += box.text;
  }
  return text;
}

// Every call builds the search text anew through matches; for several terms on one page the
// overload taking a list avoids that.
std::vector<std::vector<PDFCharBox>> PageOverlay::matchRuns(std::string_view term,
                                                            const std::vector<PDFCharBox>& boxes) {
  std::vector<std::vector<PDFCharBox>> runs;
  for (PageMatch& match : matches(term, boxes)) {
    runs.push_back(std::move(match.glyphs));
  }
  return runs;
}

std::vector<Rect> PageOverlay::lineRects(const std::vector<PDFCharBox>& run,
                                         const std::vector<PDFCharBox>& pageBoxes) {
  std::vector<PDFCharBox> kept;
  for (const PDFCharBox& box : run) {
    // Spaces and degenerate boxes would otherwise stretch the mark or skew the medians.
    if (usable(box.box) && !isBlank(box.text)) {
      kept.push_back(box);
    }
  }
  if (kept.empty()) {
    return {};
  }
  auto lines =
      groupLines(std::move(kept), [](const PDFCharBox& b) { return b.box.standardized(); });
  // Taken from the whole page, so that lines outside the match also limit the height of its marks.
  std::vector<double> baselines = pageBaselines(pageBoxes);
  std::vector<Rect> result;
  for (const auto& line : lines) {
    result.push_back(lineRect(line, baselines));
  }
  return result;
}

PageOverlay::RunMarks PageOverlay::runMarks(const std::vector<PDFCharBox>& run,
                                            const std::vector<PDFCharBox>& pageBoxes) {
  RunMarks marks;
  const HitGlyphs hit = HitGlyphs::ofRun(run);
  // One line that is not upright sends the whole run to quadrilaterals, so only one of the two
  // lists is filled. A run without lines counts as upright and goes to lineRects.
  if (std::all_of(hit.lines.begin(), hit.lines.end(), upright)) {
    marks.rects = lineRects(run, pageBoxes);
  } else {
    marks.quads = hit.lines;
  }
  return marks;
}

std::vector<Rect> PageOverlay::mergeRects(const std::vector<Rect>& rects, bool splitAtGaps) {
  std::vector<Rect> kept;
  for (const Rect& r : rects) {
    Rect s = r.standardized();
    // Non-finite values must go before groupLines, because a NaN centre would break the ordering
    // its sort depends on.
    if (!s.isNull() && finite(s) && usable(s)) {
      kept.push_back(s);
    }
  }
  if (kept.empty()) {
    return {};
  }
  std::vector<Rect> result;
  for (const auto& line : groupLines(std::move(kept), [](const Rect& r) { return r; })) {
    double heights = 0;
    for (const Rect& r : line) {
      heights += r.height;
    }
    // Heights 10 and 14 average 12 and give a limit of 18; a gap of exactly 18 still joins. The
    // floor of 2 applies below a mean height of about 1.33.
    double gapLimit = std::max(1.5 * heights / static_cast<double>(line.size()), 2.0);
    Rect current = line.front();
    for (std::size_t i = 1; i < line.size(); ++i) {
      if (splitAtGaps && line[i].minX() > current.maxX() + gapLimit) {
        result.push_back(current);
        current = line[i];
      } else {
        // The union keeps the rightmost edge reached so far, so a short rectangle inside a longer
        // one does not make the next gap look wider.
        current = current.unionWith(line[i]);
      }
    }
    result.push_back(current);
  }
  return result;
}

std::string PageOverlay::rectOperator(const Rect& rect) {
  Rect r = rect.standardized();
  std::string out;
  appendFixed3(out, r.x);
  out += ' ';
  appendFixed3(out, r.y);
  out += ' ';
  appendFixed3(out, r.width);
  out += ' ';
  appendFixed3(out, r.height);
  out += " re\n";
  return out;
}

std::string PageOverlay::quadOperator(const Quad& quad) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    appendFixed3(out, quad.p[i].x);
    out += ' ';
    appendFixed3(out, quad.p[i].y);
    out += i == 0 ? " m " : " l ";
  }
  out += "h\n";
  return out;
}

std::int64_t PageOverlay::appendOverlay(QPDFDocument& document,
                                        ObjectHandle page,
                                        const std::vector<Rect>& rects,
                                        TextRedactionStyle style,
                                        BarTone tone) {
  return appendOverlay(document, page, rects, {}, style, tone);
}

std::int64_t PageOverlay::appendOverlay(QPDFDocument& document,
                                        ObjectHandle page,
                                        const std::vector<Rect>& rects,
                                        const std::vector<Quad>& quads,
                                        TextRedactionStyle style,
                                        BarTone tone) {
  // This style draws nothing, so the page stays untouched and the count is 0.
  if (style == TextRedactionStyle::remove) {
    return 0;
  }
  // Confines the colours and line width set by the marks to the overlay.
  std::string ops = "q\n";
  std::int64_t drawn = 0;
  for (const Rect& rect : rects) {
    Rect r = rect.standardized();
    if (r.isNull() || !finite(r)) {
      continue;  // no number a PDF could hold
    }
    ops += mark(r, style, tone);
    ++drawn;
  }
  for (const Quad& quad : quads) {
    if (!quad.isFinite()) {
      continue;
    }
    ops += mark(quad, style, tone);
    ++drawn;
  }
  // Returning before any stream is made leaves /Contents as it was when every mark was skipped.
  if (drawn == 0) {
    return 0;
  }
  ops += "Q\n";
  ObjectHandle overlay = document.newStream(ops);
  OptHandle contents = document.get(page, "/Contents");
  bool isArray = contents && document.isArray(*contents);
  // Without usable content the overlay becomes the page's whole content.
  if (!contents || (!isArray && !document.isStream(*contents))) {
    document.setKey(page, "/Contents", overlay);
    return drawn;
  }
  // The page's own content runs inside q ... Q, so an unbalanced q, a cm or an open clip
  // left by it cannot move or clip the marks.
  ObjectHandle combined = document.newArray();
  document.appendItem(document.newStream("q\n"), combined);
  if (isArray) {
    std::int64_t n = document.arrayCount(*contents);
    // The items go into a new array and the old one is not edited, so another page that shares it
    // keeps its content.
    for (std::int64_t i = 0; i < n; ++i) {
      if (OptHandle item = document.arrayItem(*contents, i)) {
        document.appendItem(*item, combined);
      }
    }
  } else {
    document.appendItem(*contents, combined);
  }
  // The leading newline keeps Q apart from the last token of the page's content. The overlay has
  // to come after it, because later content paints over earlier content.
  document.appendItem(document.newStream("\nQ\n"), combined);
  document.appendItem(overlay, combined);
  document.setKey(page, "/Contents", document.makeIndirect(combined));
  return drawn;
}

}  // namespace velkano
