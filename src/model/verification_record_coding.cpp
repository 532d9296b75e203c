/*
 * Converts verification records to JSON text and back. encode builds a tree from one small
 * function per record type and dumps it; decode parses the bytes and walks the tree with the
 * matching readers, which hand a path down so that an error can name the member at fault. Reading
 * errors are thrown from any depth and caught only in decode, so a record comes back whole or not
 * at all. A new field needs a line on both the writing and the reading side.
 */
#include "model/verification_record_coding.h"

#include <algorithm>

#include "model/json_reader.h"

namespace velkano {

using nlohmann::json;
using R = JsonReader;
using W = JsonWriter;

namespace {

// ---- encoding ----

void putText(json& o, const char* key, const std::optional<std::string>& value) {
  // An absent value leaves the key out instead of writing null.
  if (value) {
    o[key] = W::text(*value);
  }
}

void putBool(json& o, const char* key, const std::optional<bool>& value) {
  // This tests for presence, not for true: a stored false is written, which keeps "no" apart from
  // "not recorded".
  if (value) {
    o[key] = *value;
  }
}

json boxJson(const RecordBox& box, const char* what) {
  json array = json::array();
  for (double v : box) {
    array.push_back(W::number(v, what));
  }
  return array;
}

void putBox(json& o, const char* key, const std::optional<RecordBox>& box) {
  if (box) {
    o[key] = boxJson(*box, key);
  }
}

template <class T, class F>
json arrayJson(const std::vector<T>& items, F toJson) {
  // Starting from an explicit array matters for empty input: a default json is null and would stay
  // null if nothing were pushed.
  json array = json::array();
  for (const T& item : items) {
    array.push_back(toJson(item));
  }
  return array;
}

json fileJson(const FileRecord& f) {
  // nlohmann::json turns a braced list into an object only when every element is a pair that
  // starts with a string. An entry of any other form would make the whole list an array.
  json o = {{"name", W::text(f.name)},
            {"size_bytes", f.size_bytes},
            {"sha256", W::text(f.sha256)},
            {"pages", f.pages}};
  putBool(o, "encrypted", f.encrypted);
  putBool(o, "signed", f.signed_);
  putBool(o, "pdfa", f.pdfa);
  putBool(o, "repaired", f.repaired);
  return o;
}

json ruleJson(const Rule& r) {
  json o = {{"rule_id", W::text(r.rule_id)}, {"kind", W::text(r.kind)}, {"hit_count", r.hit_count}};
  putText(o, "hmac_sha256", r.hmac_sha256);
  return o;
}

json snapshotJson(const RuleSnapshot& s) {
  json o = {{"mode", W::text(s.mode)},
            {"rules", arrayJson(s.rules, ruleJson)},
            {"hit_count", s.hit_count},
            {"pages", s.pages}};
  putText(o, "text_style", s.text_style);
  putText(o, "image_style", s.image_style);
  putText(o, "image_fill", s.image_fill);
  putText(o, "mask_text", s.mask_text);
  putText(o, "bar_tone", s.bar_tone);
  return o;
}

json checkJson(const CheckResult& c) {
  json o = {{"id", W::text(c.id)}, {"status", W::text(c.status)}};
  // The optional is tested, not the number, so a count of 0 is written as 0.
  if (c.count) {
    o["count"] = *c.count;
  }
  putText(o, "detail", c.detail);
  return o;
}

json toolJson(const ToolInfo& t) {
  json o = {{"pdf_engine", W::text(t.pdf_engine)}, {"file_engine", W::text(t.file_engine)}};
  putText(o, "subset_engine", t.subset_engine);
  return o;
}

json termJson(const TermRecord& t) {
  return {{"id", W::text(t.id)}, {"characters", t.characters}, {"pages", t.pages}};
}

json pixelCheckJson(const PixelCheckRecord& p) {
  json o = {{"page", p.page},
            {"path", W::text(p.path)},
            {"status", W::text(p.status)},
            {"ink_fraction", W::number(p.ink_fraction, "pixel_checks.ink_fraction")},
            {"changed_fraction", W::number(p.changed_fraction, "pixel_checks.changed_fraction")},
            {"detail", W::text(p.detail)}};
  putBool(o, "candidate_found", p.candidate_found);
  putText(o, "candidate_source", p.candidate_source);
  putBool(o, "candidate_accepted", p.candidate_accepted);
  putBox(o, "hit_box_before", p.hit_box_before);
  putBox(o, "candidate_box", p.candidate_box);
  putBox(o, "hit_box_after", p.hit_box_after);
  putText(o, "box_source", p.box_source);
  return o;
}

json pageCheckJson(const PageCheckRecord& p) {
  json o = {
      {"page", p.page},
      {"terms", arrayJson(p.terms,
                          [](const PageTermRecord& t) {
                            return json{{"term", W::text(t.term)}, {"hits", t.hits}};
                          })},
      {"region_ids", arrayJson(p.region_ids, [](const std::string& s) { return W::text(s); })},
      {"rasterized", p.rasterized}};
  // Absent and false both leave the key out, so a false does not survive encoding and decoding: it
  // comes back as absent.
  if (p.text_layer_cleared.value_or(false)) {
    o["text_layer_cleared"] = true;
  }
  return o;
}

// ---- decoding ----

template <class T, class F>
std::vector<T> decodeArray(const json& value, const std::string& path, F decodeOne) {
  // The type check must come before the loop. json::size() is 0 for null and 1 for a number or
  // string, so the loop alone would read null as an empty list.
  R::array(value, path);
  std::vector<T> items;
  items.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Nothing is caught here, so one bad element fails the whole array and with it the record.
    items.push_back(decodeOne(value[i], R::element(path, i)));
  }
  return items;
}

template <class T, class F>
std::vector<T> requireArray(const json& o, const char* key, const std::string& path, F decodeOne) {
  // Callers must name T, as in requireArray<Rule>, because it cannot be deduced from the reader
  // they pass.
  return decodeArray<T>(R::requireMember(o, key, path), R::child(path, key), decodeOne);
}

template <class T, class F>
std::optional<std::vector<T>> optionalArray(const json& o,
                                            const char* key,
                                            const std::string& path,
                                            F decodeOne) {
  const json* value = R::optionalMember(o, key);
  // A missing member and an empty array stay distinct: the first gives nullopt, the second a
  // vector without elements. A member that is there must decode in full.
  if (value == nullptr) {
    return std::nullopt;
  }
  return decodeArray<T>(*value, R::child(path, key), decodeOne);
}

// A box that is not exactly four numbers reads as absent, like a missing one: the summary and
// the receipt leave just that box out, and the rest of the record stands.
std::optional<RecordBox> optionalBox(const json& o, const char* key) {
  const json* value = R::optionalMember(o, key);
  if (value == nullptr) {
    return std::nullopt;
  }
  return R::box(*value);
}

AppInfo appFromJson(const json& v, const std::string& p) {
  R::requireObject(v, p);
  // The values are matched to the struct by position. All three are strings, so a swapped pair
  // would still compile; keep the order of the declaration in AppInfo.
  return AppInfo{R::requireString(v, "name", p), R::requireString(v, "version", p),
                 R::requireString(v, "build", p)};
}

FileRecord fileFromJson(const json& v, const std::string& p) {
  R::requireObject(v, p);
  FileRecord f;
  f.name = R::requireString(v, "name", p);
  f.size_bytes = R::requireInteger(v, "size_bytes", p);
  // Zero is accepted, since an empty or unreadable file has no bytes to count.
  if (f.size_bytes < 0) {
    throw JsonReadError(R::child(p, "size_bytes") + ": a size is never negative");
  }
  f.sha256 = R::requireString(v, "sha256", p);
  // 64 lower-case hexadecimal digits, or none for a file that could not be read.
  const bool hex = std::all_of(f.sha256.begin(), f.sha256.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  // Both tests are needed: 63 good digits satisfy all_of, and 64 characters may include other
  // letters. Upper-case digits are refused, not converted.
  if (!f.sha256.empty() && (f.sha256.size() != 64 || !hex)) {
    throw JsonReadError(R::child(p, "sha256") + ": not 64 lower-case hexadecimal digits");
  }
  f.pages = R::requireInteger(v, "pages", p);
  f.encrypted = R::optionalBoolean(v, "encrypted", p);
  f.signed_ = R::optionalBoolean(v, "signed", p);
  f.pdfa = R::optionalBoolean(v, "pdfa", p);
  f.repaired = R::optionalBoolean(v, "repaired", p);
  return f;
}

Rule ruleFromJson(const json& v, const std::string& p) {
  R::requireObject(v, p);
  Rule r;
  r.rule_id = R::requireString(v, "rule_id", p);
  r.kind = R::requireString(v, "kind", p);
  r.hmac_sha256 = R::optionalString(v, "hmac_sha256", p);
  r.hit_count = R::requireInteger(v, "hit_count", p);
  return r;
}

RuleSnapshot snapshotFromJson(const json& v, const std::string& p) {
  R::requireObject(v, p);
  RuleSnapshot s;
  // Not matched against SupportMode, so an unfamiliar mode here does not reject the record,
  // whereas the mode inside "support" must be a known one.
  s.mode = R::requireString(v, "mode", p);
  s.rules = requireArray<Rule>(v, "rules", p, ruleFromJson);
  s.hit_count = R::requireInteger(v, "hit_count", p);
  // R::integer takes a value and its path like the readers in this namespace, so it can serve as
  // the element reader directly.
  s.pages = requireArray<std::int64_t>(v, "pages", p, R::integer);
  s.text_style = R::optionalString(v, "text_style", p);
  s.image_style = R::optionalString(v, "image_style", p);
  s.image_fill = R::optionalString(v, "image_fill", p);
  s.mask_text = R::optionalString(v, "mask_text", p);
  s.bar_tone = R::optionalString(v, "bar_tone", p);
  return s;
}

CheckResult checkFromJson(const json& v, const std::string& p) {
  R::requireObject(v, p);
  // The status is not compared with a list of known words, so a record with a new status still
  // loads.
  return CheckResult{R::requireString(v, "id", p), R::requireString(v, "status", p),
                     R::optionalInteger(v, "count", p), R::optionalString(v, "detail", p)};
}

ToolInfo toolFromJson(const json& v, const std::string& p) {
  R::requireObject(v, p);
  return ToolInfo{R::requireString(v, "pdf_engine", p), R::requireString(v, "file_engine", p),
                  R::optionalString(v, "subset_engine", p)};
}

TermRecord termFromJson(const json& v, const std::string& p) {
  R::requireObject(v, p);
  // characters and pages have the same type and are matched by position; swapping them would
  // compile and mix up the two counts.
  return TermRecord{R::requireString(v, "id", p), R::requireInteger(v, "characters", p),
                    R::requireInteger(v, "pages", p)};
}

PixelCheckRecord pixelCheckFromJson(const json& v, const std::string& p) {
  R::requireObject(v, p);
  PixelCheckRecord c;
  c.page = R::requireInteger(v, "page", p);
  c.path = R::requireString(v, "path", p);
  c.status = R::requireString(v, "status", p);
  c.ink_fraction = R::requireNumber(v, "ink_fraction", p);
  c.changed_fraction = R::requireNumber(v, "changed_fraction", p);
  c.detail = R::requireString(v, "detail", p);
  c.candidate_found = R::optionalBoolean(v, "candidate_found", p);
  c.candidate_source = R::optionalString(v, "candidate_source", p);
  c.candidate_accepted = R::optionalBoolean(v, "candidate_accepted", p);
  // The boxes are the lenient part of this record: one with three numbers becomes absent, and the
  // rest of the check is kept. No path is passed because a malformed box raises no error that
  // would have to name it.
  c.hit_box_before = optionalBox(v, "hit_box_before");
  c.candidate_box = optionalBox(v, "candidate_box");
  c.hit_box_after = optionalBox(v, "hit_box_after");
  c.box_source = R::optionalString(v, "box_source", p);
  return c;
}

PageTermRecord pageTermFromJson(const json& v, const std::string& p) {
  R::requireObject(v, p);
  return PageTermRecord{R::requireString(v, "term", p), R::requireInteger(v, "hits", p)};
}

PageCheckRecord pageCheckFromJson(const json& v, const std::string& p) {
  R::requireObject(v, p);
  PageCheckRecord c;
  c.page = R::requireInteger(v, "page", p);
  c.terms = requireArray<PageTermRecord>(v, "terms", p, pageTermFromJson);
  c.region_ids = requireArray<std::string>(v, "region_ids", p, R::string);
  c.rasterized = R::requireBoolean(v, "rasterized", p);
  c.text_layer_cleared = R::optionalBoolean(v, "text_layer_cleared", p);
  return c;
}

VerificationRecord recordFromJson(const json& v) {
  // The root has no path of its own. Its direct members are read with p, while nested objects
  // start a path with their own key, such as "input".
  const std::string p;
  R::requireObject(v, p);
  VerificationRecord r;
  r.record_version = R::requireString(v, "record_version", p);
  // Compared before the other members are read, so a record of another version is refused for its
  // version and not for some member that happens to differ. The match is on exact text: "1.00" is
  // refused as well.
  if (r.record_version != VerificationRecord::currentVersion) {
    throw JsonReadError("record_version: unknown version \"" + r.record_version + "\"");
  }
  r.app = appFromJson(R::requireMember(v, "app", p), "app");
  r.created_at = R::requireString(v, "created_at", p);
  r.input = fileFromJson(R::requireMember(v, "input", p), "input");
  // A record may lack an output, but one that is there must meet the same rules as the input,
  // digest included.
  if (const json* output = R::optionalMember(v, "output")) {
    r.output = fileFromJson(*output, "output");
  }
  r.rule_snapshot = snapshotFromJson(R::requireMember(v, "rule_snapshot", p), "rule_snapshot");
  r.support =
      VerificationRecordCoding::supportFromJson(R::requireMember(v, "support", p), "support");
  r.notifications = requireArray<NotificationEvent>(v, "notifications", p,
                                                    VerificationRecordCoding::noticeFromJson);
  r.checks = requireArray<CheckResult>(v, "checks", p, checkFromJson);
  std::string outcome = R::requireString(v, "outcome", p);
  std::optional<Outcome> parsed = fromRawValue<Outcome>(outcome);
  // Failing here keeps the initial Outcome::error from passing for a verdict that was stored in
  // the file.
  if (!parsed) {
    throw JsonReadError("outcome: unknown outcome \"" + outcome + "\"");
  }
  r.outcome = *parsed;
  r.tool = toolFromJson(R::requireMember(v, "tool", p), "tool");
  if (const json* diagnostics = R::optionalMember(v, "diagnostics")) {
    r.diagnostics = R::stringMap(*diagnostics, "diagnostics");
  }
  // These three lists may be missing altogether, unlike "checks" and "notifications", which must
  // be present even when empty.
  r.terms = optionalArray<TermRecord>(v, "terms", p, termFromJson);
  r.pixel_checks = optionalArray<PixelCheckRecord>(v, "pixel_checks", p, pixelCheckFromJson);
  r.page_checks = optionalArray<PageCheckRecord>(v, "page_checks", p, pageCheckFromJson);
  return r;
}

}  // namespace

json VerificationRecordCoding::toJson(const Support& s) {
  // The mode text comes from fixed literals, so it does not go through W::text as the free texts
  // do. rawValue returns a view, from which a string is made for the tree.
  json o = {{"mode", std::string(rawValue(s.mode))}, {"reason_code", W::text(s.reason_code)}};
  putText(o, "reason_detail", s.reason_detail);
  return o;
}

json VerificationRecordCoding::toJson(const NotificationEvent& n) {
  json o = {{"code", W::text(n.code)},
            {"message", W::text(n.message)},
            {"action", W::text(n.action)},
            {"locale", W::text(n.locale)}};
  putText(o, "detail", n.detail);
  return o;
}

Support VerificationRecordCoding::supportFromJson(const json& v, const std::string& p) {
  R::requireObject(v, p);
  std::string mode = R::requireString(v, "mode", p);
  std::optional<SupportMode> parsed = fromRawValue<SupportMode>(mode);
  // Unknown text is an error here; falling back to the default mode would report a refusal that
  // the file does not contain.
  if (!parsed) {
    throw JsonReadError(R::child(p, "mode") + ": unknown support mode \"" + mode + "\"");
  }
  return Support{*parsed, R::requireString(v, "reason_code", p),
                 R::optionalString(v, "reason_detail", p)};
}

NotificationEvent VerificationRecordCoding::noticeFromJson(const json& v, const std::string& p) {
  R::requireObject(v, p);
  // Five texts are matched by position, so this order must follow the members of
  // NotificationEvent.
  return NotificationEvent{R::requireString(v, "code", p), R::requireString(v, "message", p),
                           R::requireString(v, "action", p), R::requireString(v, "locale", p),
                           R::optionalString(v, "detail", p)};
}

json VerificationRecordCoding::toJson(const PageCheckRecord& check) {
  // Gives callers outside this namespace the same page form that full records contain, so the two
  // cannot drift apart.
  return pageCheckJson(check);
}

json VerificationRecordCoding::toJson(const VerificationRecord& r) {
  auto support = [](const Support& s) { return toJson(s); };
  // toJson is overloaded, so its bare name would not let arrayJson deduce the function type; the
  // lambda settles which overload is meant.
  auto notice = [](const NotificationEvent& n) { return toJson(n); };
  // These members are written for every record, and recordFromJson requires each of them. A json
  // object keeps its keys sorted, so the order of the entries here has no effect on the tree.
  json o = {{"record_version", W::text(r.record_version)},
            {"app",
             {{"name", W::text(r.app.name)},
              {"version", W::text(r.app.version)},
              {"build", W::text(r.app.build)}}},
            {"created_at", W::text(r.created_at)},
            {"input", fileJson(r.input)},
            {"rule_snapshot", snapshotJson(r.rule_snapshot)},
            {"support", support(r.support)},
            {"notifications", arrayJson(r.notifications, notice)},
            {"checks", arrayJson(r.checks, checkJson)},
            {"outcome", std::string(rawValue(r.outcome))},
            {"tool", toolJson(r.tool)}};
  if (r.output) {
    o["output"] = fileJson(*r.output);
  }
  if (r.diagnostics) {
    o["diagnostics"] = W::stringMap(*r.diagnostics);
  }
  // An engaged but empty list is written as an empty array and reads back as such, so "no terms"
  // stays apart from "terms not recorded".
  if (r.terms) {
    o["terms"] = arrayJson(*r.terms, termJson);
  }
  if (r.pixel_checks) {
    o["pixel_checks"] = arrayJson(*r.pixel_checks, pixelCheckJson);
  }
  if (r.page_checks) {
    o["page_checks"] = arrayJson(*r.page_checks, pageCheckJson);
  }
  return o;
}

std::string VerificationRecordCoding::encode(const VerificationRecord& record) {
  // Nothing is caught on this side: an exception thrown while building or dumping the tree reaches
  // the caller.
  return W::dump(toJson(record));
}

RecordDecoding VerificationRecordCoding::decode(std::string_view bytes) {
  try {
    // Parsing and walking the tree both lie inside the try, so either failure ends as nullopt with
    // a message. On success the message is left empty.
    return RecordDecoding{recordFromJson(R::parse(bytes)), {}};
  } catch (const JsonReadError& e) {
    return RecordDecoding{std::nullopt, e.what()};
  } catch (const nlohmann::json::exception& e) {
    // Covers errors that the JSON library throws itself, so malformed input does not escape as an
    // exception. Other exceptions, such as a failed allocation, still pass through.
    return RecordDecoding{std::nullopt, e.what()};
  }
}

}  // namespace velkano
