/*
 * Paints over the parts of images that lie under region polygons and points the resource entries
 * at the edited copies. Occurrences that share a resource dictionary and a name are handled as one
 * group: the stream is decoded, the polygons become runs of pixels, the runs are filled on the
 * encoded or the raw path, and the image's masks go through the same steps. A failure leaves that
 * group's entry as it was and is reported per occurrence. Once the groups are done, all pages are
 * walked again to find source images that are still drawn beside their copies.
 */
#include "region/region_image_redactor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_set>

#include "model/region_geometry.h"
#include "pdf/content_tokenizer.h"
#include "pdf/optional_content_stripper.h"
#include "platform/zlib_codec.h"
#include "region/image_samples.h"

namespace velkano {

namespace {

// Page content is depth 0, so forms nested down to depth 31 are read and a deeper one is left out
// of the walk.
constexpr std::int64_t kMaxFormDepth = 31;

// A filter may be a single name or an array of names; both end up as one list, in order and with
// the leading slash. Array items that are not names are passed over, and an image without a filter
// gives an empty list.
std::vector<std::string> filterNames(const QPDFDocument& doc, ObjectHandle image) {
  std::vector<std::string> names;
  OptHandle filter = doc.get(image, "/Filter");
  if (!filter) {
    return names;
  }
  if (std::optional<std::string> name = doc.name(*filter)) {
    names.push_back(*name);
  } else if (doc.isArray(*filter)) {
    for (std::int64_t i = 0; i < doc.arrayCount(*filter); ++i) {
      if (OptHandle item = doc.arrayItem(*filter, i)) {
        if (std::optional<std::string> itemName = doc.name(*item)) {
          names.push_back(*itemName);
        }
      }
    }
  }
  return names;
}

bool holds(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The image stream an occurrence's resources name, when it is one.
OptHandle lookUpImage(const QPDFDocument& doc,
                      ObjectHandle resources,
                      const std::string& name,
                      OptHandle* xobjects) {
  OptHandle dict = doc.get(resources, "/XObject");
  if (!dict || !doc.isDictionary(*dict)) {
    return std::nullopt;
  }
  // Occurrences carry the name without its slash, while dictionary keys have it. The dictionary is
  // handed back only on success, so that the caller can put the replacement under the same key.
  OptHandle image = doc.get(*dict, "/" + name);
  if (!image || !doc.isStream(*image)) {
    return std::nullopt;
  }
  OptHandle subtype = doc.get(*image, "/Subtype");
  if (!subtype || doc.name(*subtype) != "/Image") {
    return std::nullopt;
  }
  *xobjects = dict;
  return image;
}

// The members point into the occurrence list given to redact, which must stay unchanged while the
// groups are in use. The handle is the first member's; the others name a dictionary of the same
// identity.
struct Group {
  ObjectHandle resources = 0;
  std::vector<const ImageOccurrence*> members;
};

// Marked columns per touched row.
using Marks = std::map<std::int64_t, std::vector<bool>>;

// Marks the pixels whose centres lie in the polygon; false for a non-finite mapping.
bool markPolygon(const PagePolygon& polygon,
                 const AffineTransform& ctm,
                 const AffineTransform& inverse,
                 std::int64_t width,
                 std::int64_t height,
                 Marks& marks) {
  double w = static_cast<double>(width);
  double h = static_cast<double>(height);
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  // The inverse matrix takes page points into the image's unit square. There y runs upwards while
  // pixel rows run downwards, hence 1 - y: in an image 100 rows high, y = 0.9 falls at row 10.
  for (const Point& p : polygon) {
    Point u = inverse.apply(p);
    double px = u.x * w;
    double py = (1 - u.y) * h;
    // NaN is caught here because min and max could let it slip by. Infinite values may pass, as
    // the clamping below brings them into the image or leaves an empty box.
    if (std::isnan(px) || std::isnan(py)) {
      return false;
    }
    minX = std::min(minX, px);
    maxX = std::max(maxX, px);
    minY = std::min(minY, py);
    maxY = std::max(maxY, py);
  }
  // The box is widened by a pixel on each side against rounding, then clamped to the image. A span
  // from 3.4 to 7.2 gives columns 2 up to but not including 9, if the image is that wide.
  auto low = [](double v) { return std::max(std::floor(v) - 1, 0.0); };
  auto high = [](double v, double limit) { return std::min(std::ceil(v) + 1, limit); };
  double x0 = low(minX), x1 = high(maxX, w), y0 = low(minY), y1 = high(maxY, h);
  // A polygon wholly beside the image is no failure; it just marks nothing.
  if (!(x0 < x1) || !(y0 < y1)) {
    return true;
  }
  auto cx0 = static_cast<std::int64_t>(x0), cx1 = static_cast<std::int64_t>(x1);
  auto cy0 = static_cast<std::int64_t>(y0), cy1 = static_cast<std::int64_t>(y1);
  for (std::int64_t y = cy0; y < cy1; ++y) {
    // The inverse only narrowed the search. The decision is made in page space, by taking each
    // pixel's centre forward through the matrix: in an image 4 pixels wide, column 1 has its
    // centre at 0.375.
    double v = 1 - (static_cast<double>(y) + 0.5) / h;
    std::vector<bool>* row = nullptr;
    for (std::int64_t x = cx0; x < cx1; ++x) {
      Point centre = ctm.apply({(static_cast<double>(x) + 0.5) / w, v});
      if (RegionGeometry::polygonContains(polygon, centre.x, centre.y)) {
        // The row is created at its first hit, so untouched rows take no memory. Resizing keeps
        // marks that an earlier polygon set, and the full width is what planRuns relies on when it
        // scans the row.
        if (row == nullptr) {
          row = &marks[y];
          row->resize(static_cast<std::size_t>(width));
        }
        (*row)[static_cast<std::size_t>(x)] = true;
      }
    }
  }
  return true;
}

}  // namespace

// Serves as an identity in the group keys and in the form keys of the walk. A direct object has no
// object number, so its handle stands in for it.
std::string RegionImageRedactor::objectIDText(const ObjectID& id) {
  if (id.isIndirect()) {
    return "indirect(" + std::to_string(id.number) + ", " + std::to_string(id.generation) + ")";
  }
  return "direct(" + std::to_string(id.handle) + ")";
}

std::string RegionImageRedactor::matrixKey(const AffineTransform& m) {
  std::string out;
  for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) {
    // The largest double has 309 digits before the point; with sign, point and four decimals that
    // is 315 characters, so any finite value fits.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
    if (!out.empty()) {
      out += ',';
    }
    out.append(buffer, ec == std::errc() ? end : buffer);
  }
  return out;
}

AffineTransform RegionImageRedactor::formMatrix(const QPDFDocument& doc, ObjectHandle form) {
  OptHandle matrix = doc.get(form, "/Matrix");
  if (!matrix || !doc.isArray(*matrix) || doc.arrayCount(*matrix) <= 5) {
    return AffineTransform::identity();
  }
  // A longer array counts by its first six entries. If these do not yield six numbers, the whole
  // matrix is dropped rather than filled up with guesses.
  std::vector<double> n = arrayNumbers(0, 6, doc, *matrix);
  if (n.size() != 6) {
    return AffineTransform::identity();
  }
  return {n[0], n[1], n[2], n[3], n[4], n[5]};
}

std::pair<std::int64_t, std::int64_t> RegionImageRedactor::imageSize(const QPDFDocument& doc,
                                                                     ObjectHandle image) {
  auto side = [&](std::string_view key) -> std::int64_t {
    OptHandle value = doc.get(image, key);
    std::optional<double> number = value ? doc.number(*value) : std::nullopt;
    if (!number) {
      return 0;
    }
    // The 0 for an unusable side is what makes redactImage refuse the image for its dimensions.
    return ImageSamples::nearest(*number).value_or(0);
  };
  return {side("/Width"), side("/Height")};
}

bool RegionImageRedactor::looksEncoded(std::string_view data) {
  if (data.size() <= 3) {
    return false;
  }
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  // The three starts are the JPEG start marker, the length of the first box in a JP2 file, and the
  // opening markers of a bare JPEG 2000 codestream.
  return (at(0) == 0xFF && at(1) == 0xD8) ||
         (at(0) == 0x00 && at(1) == 0x00 && at(2) == 0x00 && at(3) == 0x0C) ||
         (at(0) == 0xFF && at(1) == 0x4F && at(2) == 0xFF && at(3) == 0x51);
}

ImageResult<std::vector<PixelRun>> RegionImageRedactor::planRuns(
    std::int64_t width,
    std::int64_t height,
    const std::vector<ImagePlacement>& placements) {
  if (width < 1 || height < 1) {
    return ImageRedactionFailure::unsupported("dimensions");
  }
  Marks marks;
  for (const ImagePlacement& placement : placements) {
    const AffineTransform& ctm = placement.ctm;
    double det = ctm.a * ctm.d - ctm.b * ctm.c;
    std::optional<AffineTransform> inverse = ctm.inverted();
    // Written as a negated comparison so that a NaN determinant is refused too. One such placement
    // fails the whole image, because its covered pixels cannot be worked out.
    if (!(std::fabs(det) > 1e-12) || !inverse) {
      return ImageRedactionFailure::unsupported("degenerate_ctm");
    }
    for (const PagePolygon& polygon : placement.polygons) {
      // Fewer than three points enclose no area, so such a polygon is passed over.
      if (polygon.size() > 2 && !markPolygon(polygon, ctm, *inverse, width, height, marks)) {
        return ImageRedactionFailure::unsupported("degenerate_ctm");
      }
    }
  }
  std::vector<PixelRun> runs;
  // The map yields rows in ascending order, and overlapping polygons have already merged in the
  // marks, so the runs are sorted and disjoint. The end is exclusive: a row marked 0 1 1 0 1 gives
  // the runs 1 to 3 and 4 to 5.
  for (const auto& [y, row] : marks) {
    std::int64_t x = 0;
    while (x < width) {
      if (!row[static_cast<std::size_t>(x)]) {
        ++x;
        continue;
      }
      std::int64_t start = x;
      while (x < width && row[static_cast<std::size_t>(x)]) {
        ++x;
      }
      runs.push_back({y, start, x});
    }
  }
  return runs;
}

// Returns the handle of a new stream or the reason for refusing; the caller decides where the
// stream is hooked in. Masks come through here as well, with their own role.
ImageResult<ObjectHandle> RegionImageRedactor::redactImage(
    QPDFDocument& doc,
    ObjectHandle image,
    const std::vector<ImagePlacement>& placements,
    int role,
    ImageFillColor fill) {
  std::vector<std::string> filters = filterNames(doc, image);
  // These filters are refused before any decoding is tried.
  if (holds(filters, "/CCITTFaxDecode")) {
    return ImageRedactionFailure::unsupported("ccitt");
  }
  if (holds(filters, "/JBIG2Decode")) {
    return ImageRedactionFailure::unsupported("jbig2");
  }
  if (holds(filters, "/Crypt")) {
    return ImageRedactionFailure::unsupported("crypt");
  }
  bool encoded = holds(filters, "/DCTDecode") || holds(filters, "/JPXDecode");
  // A JPEG or JPEG 2000 image may be deflated on top. The flag is passed on so that the encoded
  // path knows of the outer layer.
  bool wrapped = encoded && holds(filters, "/FlateDecode");
  std::optional<StreamBytes> read = doc.streamDataGeneralized(image);
  if (!read) {
    return ImageRedactionFailure::decodeFailed("stream");
  }
  // Taken before the bytes are moved out and before any inflating, so it is the size of the stream
  // as it was read.
  auto sourceSize = static_cast<std::int64_t>(read->data.size());
  Bytes data = std::move(read->data);
  if (encoded) {
    // The read may already have taken the outer layer off. Inflating is tried only while the bytes
    // do not yet start like an encoded image.
    if (wrapped && !looksEncoded(data)) {
      std::optional<Bytes> inflated = inflate(data);
      if (!inflated) {
        return ImageRedactionFailure::decodeFailed("stream");
      }
      data = std::move(*inflated);
    }
  } else if (!read->filtered && !filters.empty()) {
    // qpdf left the filters in place: these bytes are not samples and must not be edited.
    return ImageRedactionFailure::decodeFailed("stream");
  }
  auto [width, height] = imageSize(doc, image);
  // Dividing the limit avoids multiplying two large sides, which could overflow. At height 16384
  // the width may be at most 16384, as the limit is 2 to the power of 28.
  if (width < 1 || height < 1 || width > maxImagePixels / height) {
    return ImageRedactionFailure::unsupported("dimensions");
  }
  ImageResult<std::vector<PixelRun>> runs = planRuns(width, height, placements);
  if (const ImageRedactionFailure* failure = failureOf(runs)) {
    return *failure;
  }
  const std::vector<PixelRun>& pixelRuns = std::get<std::vector<PixelRun>>(runs);
  ImageResult<ObjectHandle> made =
      encoded ? redactEncoded(doc, image, data, sourceSize, width, height, pixelRuns, role, fill,
                              wrapped)
              : redactRaw(doc, image, std::move(data), width, height, pixelRuns, role, fill);
  // Masks stop here, which keeps the recursion through redactMasks to one level: a mask's own mask
  // entries are not followed.
  if (failureOf(made) != nullptr || role != mainRole) {
    return made;
  }
  ObjectHandle result = std::get<ObjectHandle>(made);
  // The image is given up if one of its masks fails, since a mask left unedited could still show
  // the shape of what was covered.
  if (std::optional<ImageRedactionFailure> failure =
          redactMasks(doc, image, result, placements, fill)) {
    return *failure;
  }
  return result;
}

std::optional<ImageRedactionFailure> RegionImageRedactor::redactMasks(
    QPDFDocument& doc,
    ObjectHandle source,
    ObjectHandle newImage,
    const std::vector<ImagePlacement>& placements,
    ImageFillColor fill) {
  struct MaskEntry {
    const char* key;
    int role;
  };
  // The same placements serve for a mask of another size, because they are mapped through the unit
  // square and each mask is planned with its own width and height.
  for (MaskEntry entry : {MaskEntry{"/SMask", softMaskRole}, MaskEntry{"/Mask", stencilMaskRole}}) {
    OptHandle mask = doc.get(source, entry.key);
    if (!mask || !doc.isStream(*mask)) {
      continue;  // absent, or a colour-key array copied as it is
    }
    ImageResult<ObjectHandle> made = redactImage(doc, *mask, placements, entry.role, fill);
    if (const ImageRedactionFailure* failure = failureOf(made)) {
      return *failure;
    }
    // Set on the new image and not on the source, which may still be drawn elsewhere with its old
    // mask.
    doc.setKey(newImage, entry.key, std::get<ObjectHandle>(made));
  }
  return std::nullopt;
}

ImageRedactionOutcome RegionImageRedactor::redact(QPDFDocument& doc,
                                                  const std::vector<ImageOccurrence>& occurrences,
                                                  ImageFillColor fill) {
  // Keyed by (name, resources identity text), which is also the order the groups run in.
  std::map<std::pair<std::string, std::string>, Group> groups;
  for (const ImageOccurrence& occurrence : occurrences) {
    // Draws of one name from one dictionary are gathered, so all their polygons are painted in one
    // pass and the image is encoded again only once.
    Group& group = groups[{occurrence.name, objectIDText(doc.objectID(occurrence.resources))}];
    if (group.members.empty()) {
      group.resources = occurrence.resources;
    }
    group.members.push_back(&occurrence);
  }
  ImageRedactionOutcome outcome;
  std::vector<std::pair<ObjectID, std::int64_t>> clones;
  for (const auto& [key, group] : groups) {
    const std::string& name = key.first;
    OptHandle xobjects;
    OptHandle image = lookUpImage(doc, group.resources, name, &xobjects);
    if (!image) {
      continue;
    }
    std::vector<ImagePlacement> placements;
    for (const ImageOccurrence* member : group.members) {
      placements.push_back({member->ctm, member->polygons});
    }
    ImageResult<ObjectHandle> made = redactImage(doc, *image, placements, mainRole, fill);
    // Each occurrence gets its own entry, so that every page concerned is named. The loop then
    // goes on with the next group.
    if (const ImageRedactionFailure* failure = failureOf(made)) {
      for (const ImageOccurrence* member : group.members) {
        outcome.unsupported.push_back({member->pageIndex, name, failure->text()});
      }
      continue;
    }
    ObjectHandle replacement = std::get<ObjectHandle>(made);
    // Only this dictionary's entry changes. Another dictionary that names the same source keeps
    // drawing it until its own group is handled.
    doc.setKey(*xobjects, "/" + name, replacement);
    ++outcome.redacted;
    std::optional<StreamBytes> bytes = doc.streamDataGeneralized(replacement);
    // Pairs the source's identity with the size of its replacement; the walk below looks up the
    // first and adds the second.
    clones.emplace_back(doc.objectID(*image),
                        bytes ? static_cast<std::int64_t>(bytes->data.size()) : 0);
  }
  // Has to follow the last replacement, or sources about to be replaced would still count as
  // drawn. If two pages share an image through separate dictionaries and only one is edited, the
  // source stays in use and the copy's size is added.
  if (outcome.redacted > 0) {
    std::unordered_set<ObjectID, ObjectIDHash> drawn;
    for (const ImageOccurrence& occurrence : drawnImages(doc)) {
      drawn.insert(doc.objectID(occurrence.image));
    }
    for (const auto& [id, size] : clones) {
      if (drawn.count(id) != 0) {
        outcome.retainedCloneBytes += size;
      }
    }
  }
  return outcome;
}

std::vector<ImageOccurrence> RegionImageRedactor::drawnImages(const QPDFDocument& doc) {
  std::vector<ImageOccurrence> result;
  for (std::int64_t index = 0; index < doc.pageCount(); ++index) {
    OptHandle page = doc.page(index);
    if (!page) {
      continue;
    }
    AffineTransform ctm = AffineTransform::identity();
    std::vector<AffineTransform> stack;
    collectImageDraws(doc, doc.pageContentStreams(*page), doc.get(*page, "/Resources"), index, ctm,
                      stack, 0, {}, result);
  }
  return result;
}

// Follows just the operators q, Q, cm and Do, enough to know the matrix at each image draw. The
// matrix and its stack are references because a page's content may be split over several streams,
// and a q in one can be closed by a Q in the next.
void RegionImageRedactor::collectImageDraws(const QPDFDocument& doc,
                                            const std::vector<ObjectHandle>& streams,
                                            OptHandle resources,
                                            std::int64_t pageIndex,
                                            AffineTransform& ctm,
                                            std::vector<AffineTransform>& stack,
                                            std::int64_t depth,
                                            const std::set<std::string>& visited,
                                            std::vector<ImageOccurrence>& result) {
  if (depth > kMaxFormDepth) {
    return;
  }
  OptHandle xobjects = resources ? doc.get(*resources, "/XObject") : std::nullopt;
  if (xobjects && !doc.isDictionary(*xobjects)) {
    xobjects.reset();
  }
  for (ObjectHandle stream : streams) {
    std::optional<Bytes> data = doc.streamData(stream);
    if (!data) {
      continue;
    }
    // The tokens come from the optional content stripper, so a draw it removes is not counted. The
    // operands below are pointers into this list, which must not change during the loop.
    std::vector<PDFToken> tokens = OptionalContentStripper::stripFolded(*data);
    std::vector<const PDFToken*> operands;
    for (const PDFToken& token : tokens) {
      if (token.kind != PDFToken::Kind::op) {
        operands.push_back(&token);
        continue;
      }
      if (token.isOperator("q")) {
        stack.push_back(ctm);
      } else if (token.isOperator("Q")) {
        // A Q without a matching q is ignored and the matrix stays.
        if (!stack.empty()) {
          ctm = stack.back();
          stack.pop_back();
        }
      } else if (token.isOperator("cm")) {
        std::size_t n = operands.size();
        std::vector<double> v;
        // Surplus operands in front are skipped by taking the last six. With fewer than six, or
        // with one that is not a number, the matrix is left alone.
        for (std::size_t i = n >= 6 ? n - 6 : n; i < n; ++i) {
          if (std::optional<double> number = operands[i]->number()) {
            v.push_back(*number);
          }
        }
        if (v.size() == 6) {
          // The new matrix goes on the left, as it applies before the current one: after a shift
          // by 10, a scaling by 2 takes x = 1 to 12, not 22.
          ctm = AffineTransform{v[0], v[1], v[2], v[3], v[4], v[5]} * ctm;
        }
      } else if (token.isOperator("Do") && !operands.empty() && xobjects) {
        std::optional<std::string> key = operands.back()->lookupKey();
        OptHandle object = key ? doc.get(*xobjects, *key) : std::nullopt;
        if (object && doc.isStream(*object)) {
          OptHandle subtype = doc.get(*object, "/Subtype");
          std::optional<std::string> kind = subtype ? doc.name(*subtype) : std::nullopt;
          if (kind == "/Image") {
            // The resources are present here, as the dictionary of XObjects was read from them.
            // The name loses its slash, the form in which redact expects it.
            result.push_back({pageIndex, resources.value_or(0), key->substr(1), *object, ctm, {}});
          } else if (kind == "/Form") {
            AffineTransform matrix = formMatrix(doc, *object);
            std::string formKey = objectIDText(doc.objectID(*object)) + "-" + matrixKey(matrix);
            // The set is copied for each branch, so it holds the forms on the way down to this
            // one. A form that draws itself is cut off, while one drawn twice side by side is
            // walked both times.
            if (visited.count(formKey) == 0) {
              std::set<std::string> inner = visited;
              inner.insert(formKey);
              // The form gets its own matrix and an empty stack, so nothing it does with q, Q or
              // cm reaches the content that draws it.
              AffineTransform formCtm = matrix * ctm;
              std::vector<AffineTransform> formStack;
              // A form without resources of its own falls back on those of the content that draws
              // it.
              OptHandle formResources = doc.get(*object, "/Resources");
              collectImageDraws(doc, {*object}, formResources ? formResources : resources,
                                pageIndex, formCtm, formStack, depth + 1, inner, result);
            }
          }
        }
      }
      // Done after every operator, known or not, so that no operand is carried over to the next
      // one.
      operands.clear();
    }
  }
}

// An indexed sample is a single number whatever its base space holds, so it counts as one
// component like gray.
int RegionImageRedactor::ColorKind::components() const {
  switch (family) {
    case Family::cmyk:
      return 4;
    case Family::rgb:
      return 3;
    case Family::gray:
    case Family::indexed:
      return 1;
  }
  return 1;
}

// The ceiling is handed to the codec because a small stream can inflate to a huge one.
std::optional<Bytes> RegionImageRedactor::inflate(std::string_view data) {
  return ZlibCodec::inflate(data, maxImageBytes);
}

std::optional<Bytes> RegionImageRedactor::deflate(std::string_view data) {
  return ZlibCodec::deflate(data);
}

}  // namespace velkano
