/*
 * Wraps qpdf's C interface: opens or creates a document, reads and edits its objects through
 * numeric handles, and writes it to a file. A handle means something only to the document that
 * gave it, and ends with it. qpdf stores a failed call's error until it is fetched, so methods
 * here fetch it after calls that can fail, and turn failure into an exception, an empty optional
 * or false. Warnings are gathered in one list at opening and writing, where signs of a repair are
 * looked for. Within a read scope, a thread's readers share one opened document for the same path
 * and bytes.
 */
#include "pdf/qpdf_document.h"

#include <qpdf/qpdf-c.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <list>
#include <system_error>
#include <unordered_set>

#include "platform/descriptor.h"
#include "platform/piped_file_sink.h"
#include "platform/temp_file.h"

namespace velkano {

namespace {

qpdf_data Q(void* h) {
  return static_cast<qpdf_data>(h);
}

// Falls back to the error's detail when qpdf has no full text, and to "" when it has neither. The
// text is copied into a string at once, so it does not depend on how long qpdf keeps its own.
std::string errorText(qpdf_data q, qpdf_error e) {
  const char* full = qpdf_get_error_full_text(q, e);
  std::string text = full ? full : "";
  if (text.empty()) {
    const char* detail = qpdf_get_error_message_detail(q, e);
    text = detail ? detail : "";
  }
  return text;
}

std::string codeMessage(QPDF_ERROR_CODE code, const std::string& text) {
  return "code " + std::to_string(code) + ": " + text;
}

// Files up to this size are read into memory whole; larger ones are read by qpdf itself.
constexpr std::size_t kMaximumBytesInMemory = kWholeFileReadLimit;

// qpdf's codes are bit flags: 1 for warnings, 2 for errors. A result of 1 therefore passes as
// success, while 3 counts as a failure.
bool hasErrorBit(QPDF_ERROR_CODE code) {
  return (code & QPDF_ERRORS) != 0;
}

}  // namespace

// Reads the file first and hands over what came of it; when there are no contents, the constructor
// below lets qpdf open the path itself.
QPDFDocument::QPDFDocument(const std::filesystem::path& url)
    : QPDFDocument(url, readWholeFile(url.c_str(), kMaximumBytesInMemory)) {}

QPDFDocument::QPDFDocument(const std::filesystem::path& url, std::optional<std::string> contents)
    : sourceURL_(url) {
  qpdf_data q = qpdf_init();
  if (q == nullptr) {
    throw QPDFError::initFailed();
  }
  handle_ = q;
  // Set before the file is read, so that qpdf does not print what it finds there. The warnings can
  // still be fetched one by one.
  qpdf_silence_errors(q);
  qpdf_set_suppress_warnings(q, QPDF_TRUE);
  // qpdf reads objects in small pieces as they are asked for; from a file each piece costs a
  // seek and a read. The file is read once into memory instead, kept for the document's life.
  // One that cannot be read whole is left to qpdf, which reports why it cannot be opened.
  QPDF_ERROR_CODE code = 0;
  if (contents && !contents->empty()) {
    // Moved into the member before its address is taken: qpdf goes on reading from this buffer, so
    // `contents_` must not change or move while the document lives.
    contents_ = std::move(*contents);
    code = qpdf_read_memory(q, url.c_str(), contents_.data(), contents_.size(), "");
  } else {
    code = qpdf_read(q, url.c_str(), "");
  }
  if (!hasErrorBit(code)) {
    // qpdf reports repairs lazily, on the first object access: touch the document first.
    (void)qpdf_get_num_pages(q);
    (void)qpdf_get_root(q);
    // Fetching the error also clears it. Left pending, it would be taken for the failure of some
    // later call that looks for one.
    if (qpdf_has_error(q)) {
      // An error from the touch itself (e.g. no usable page tree) is a warning here.
      qpdf_error e = qpdf_get_error(q);
      if (e != nullptr) {
        warningMessages_.push_back(errorText(q, e));
      }
    }
  }
  // Comes after the touch, so that the repairs it brought to light are in the list that
  // wasRepaired searches.
  drainWarnings();
  // The message is taken before the cleanup, which ends qpdf's data. The cleanup has to happen
  // here because the destructor does not run for an object whose constructor throws.
  if (hasErrorBit(code)) {
    std::string message = codeMessage(code, lastErrorMessage());
    qpdf_cleanup(&q);
    handle_ = nullptr;
    throw QPDFError::openFailed(message);
  }
}

namespace {

// The documents kept by the read scopes of this thread, the last used first.
struct ReadScopes {
  // Read scopes now open on this thread; documents are kept only while it is above 0.
  int depth = 0;
  std::list<std::shared_ptr<const QPDFDocument>> documents;
};

// One list per thread, made on first use. Threads never share an entry through it, so it is used
// without a lock.
ReadScopes& readScopes() {
  thread_local ReadScopes scopes;
  return scopes;
}

}  // namespace

QPDFReadScope::QPDFReadScope() {
  ++readScopes().depth;
}

QPDFReadScope::~QPDFReadScope() {
  ReadScopes& scopes = readScopes();
  // With nested scopes only the outermost one empties the list. A document that a caller still
  // holds lives on through its shared pointer.
  if (--scopes.depth == 0) {
    scopes.documents.clear();
  }
}

// Reads the file on each call, even when a document is kept, because the bytes decide whether that
// document still matches. A file rewritten under the same path fails the comparison and is opened
// anew.
std::shared_ptr<const QPDFDocument> QPDFDocument::openForReading(const std::filesystem::path& url) {
  ReadScopes& scopes = readScopes();
  std::optional<std::string> contents = readWholeFile(url.c_str(), kMaximumBytesInMemory);
  // Without contents there is nothing to compare a later call with, so such a document is opened
  // for this caller alone, as it is outside a scope.
  if (scopes.depth == 0 || !contents || contents->empty()) {
    return std::shared_ptr<const QPDFDocument>(new QPDFDocument(url, std::move(contents)));
  }
  for (auto kept = scopes.documents.begin(); kept != scopes.documents.end(); ++kept) {
    if ((*kept)->sourceURL_ == url && (*kept)->contents_ == *contents) {
      // Moves the entry to the front without copying it, which keeps the list ordered by last use.
      scopes.documents.splice(scopes.documents.begin(), scopes.documents, kept);
      return scopes.documents.front();
    }
  }
  std::shared_ptr<const QPDFDocument> opened(new QPDFDocument(url, std::move(contents)));
  scopes.documents.push_front(opened);
  // Drops the document unused for longest. Callers that hold it are not affected.
  if (scopes.documents.size() > QPDFReadScope::maximumFiles) {
    scopes.documents.pop_back();
  }
  return opened;
}

std::unique_ptr<QPDFDocument> QPDFDocument::empty() {
  qpdf_data q = qpdf_init();
  if (q == nullptr) {
    throw QPDFError::initFailed();
  }
  std::unique_ptr<QPDFDocument> doc(new QPDFDocument());
  // The handle is given to `doc` before anything below can throw, so that its destructor releases
  // it.
  doc->handle_ = q;
  qpdf_silence_errors(q);
  qpdf_set_suppress_warnings(q, QPDF_TRUE);
  if (hasErrorBit(qpdf_empty_pdf(q))) {
    throw QPDFError::initFailed();
  }
  return doc;
}

QPDFDocument::~QPDFDocument() {
  if (handle_ != nullptr) {
    qpdf_data q = Q(handle_);
    // Fetch any pending error so qpdf does not print it while cleaning up.
    if (qpdf_has_error(q)) {
      (void)qpdf_get_error(q);
    }
    qpdf_cleanup(&q);
  }
}

// qpdf hands out each warning once, so draining again after a write adds only what is new since
// the opening.
void QPDFDocument::drainWarnings() {
  qpdf_data q = Q(handle_);
  while (qpdf_more_warnings(q)) {
    qpdf_error w = qpdf_next_warning(q);
    if (w == nullptr) {
      break;
    }
    warningMessages_.push_back(errorText(q, w));
  }
}

// Judges by the wording of the gathered warnings, in lower case: "File is damaged" counts through
// "damaged". Since writing drains warnings too, the answer can change from false to true after a
// write.
bool QPDFDocument::wasRepaired() const {
  for (const std::string& w : warningMessages_) {
    std::string lower = w;
    // Takes unsigned char because tolower is undefined for negative values, which bytes above 0x7F
    // can be as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("damaged") != std::string::npos ||
        lower.find("reconstruct") != std::string::npos ||
        lower.find("corrupt") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Fetching the error clears it, so a second call answers "unknown error" unless something has
// failed in between. Call it once and keep the text.
std::string QPDFDocument::lastErrorMessage() const {
  if (handle_ == nullptr) {
    return "unknown error";
  }
  qpdf_data q = Q(handle_);
  if (qpdf_has_error(q)) {
    qpdf_error e = qpdf_get_error(q);
    if (e != nullptr) {
      return errorText(q, e);
    }
  }
  return "unknown error";
}

bool QPDFDocument::isEncrypted() const {
  return qpdf_is_encrypted(Q(handle_)) != QPDF_FALSE;
}

bool QPDFDocument::allowsExtractAll() const {
  return qpdf_allow_extract_all(Q(handle_)) != QPDF_FALSE;
}

// A failed count is -1 in qpdf and 0 here, and its error is fetched so that it does not stay
// pending.
std::int64_t QPDFDocument::pageCount() const {
  int n = qpdf_get_num_pages(Q(handle_));
  if (qpdf_has_error(Q(handle_))) {
    (void)qpdf_get_error(Q(handle_));
  }
  return n < 0 ? 0 : n;
}

// Turns qpdf's handle 0 and uninitialised objects into nullopt. A PDF null is an initialised
// object and passes, so callers that care must ask isNull as well.
OptHandle QPDFDocument::present(ObjectHandle h) const {
  if (h == 0 || !qpdf_oh_is_initialized(Q(handle_), h)) {
    return std::nullopt;
  }
  return h;
}

OptHandle QPDFDocument::trailer() const {
  return present(qpdf_get_trailer(Q(handle_)));
}

OptHandle QPDFDocument::root() const {
  return present(qpdf_get_root(Q(handle_)));
}

void QPDFDocument::write(const std::filesystem::path& url) {
  qpdf_data q = Q(handle_);
  // A file of ours without a name (reached through /proc/self/fd) is written in place; it
  // has no folder to stage beside, and nothing is at a name until its owner places it.
  // Anything else goes through a file without a name in its folder, placed once complete.
  std::optional<TempFile> temp;
  Descriptor inPlace;
  if (isOpenFilePath(url)) {
    inPlace = openForRewriting(url);
    if (!inPlace.valid()) {
      throw QPDFError::writeFailed("code 2: cannot open " + url.string() + " for writing");
    }
  } else {
    temp.emplace(TempFile::unnamedIn(folderOf(url)));
    if (!temp->valid()) {
      throw QPDFError::writeFailed("code 2: cannot create a temporary file beside " + url.string());
    }
  }
  // qpdf does not check its final flush and close; it writes into a pipe whose bytes reach
  // the file through checked writes, and the file is synced (checked) before it is placed.
  PipedFileSink sink(temp ? temp->descriptor() : inPlace.fd);
  if (!sink.valid()) {
    throw QPDFError::writeFailed("code 2: cannot open a pipe for writing " + url.string());
  }
  QPDF_ERROR_CODE code = qpdf_init_write(q, sink.path().c_str());
  if (!hasErrorBit(code)) {
    // Derives the file's ID from its contents instead of time and chance, so equal documents get
    // equal IDs. qpdf cannot do this for encrypted output, which fits with encryption being
    // dropped on the next line.
    qpdf_set_deterministic_ID(q, QPDF_TRUE);
    qpdf_set_preserve_encryption(q, QPDF_FALSE);
    // Objects that nothing reaches from the trailer any more, such as those cut off by an edit,
    // are not written.
    qpdf_set_preserve_unreferenced_objects(q, QPDF_FALSE);
    code = qpdf_write(q);
    drainWarnings();
  }
  // Taken before qpdf is called again, while the pending error is still that of the write.
  std::string message = hasErrorBit(code) ? codeMessage(code, lastErrorMessage()) : "";
  // A new writer releases the old one's handle on the pipe, also after a failed write.
  (void)qpdf_init_write_memory(q);
  std::error_code ec = sink.finish();
  // Checked only after the sink has finished, so the pipe is wound up on failure too. qpdf's own
  // message goes before an error of the sink.
  if (!message.empty()) {
    throw QPDFError::writeFailed(message);
  }
  // An error from the sink skips the placing, so on the staged path whatever stood at `url` stays
  // as it was.
  const bool written = !ec && (temp ? temp->placeOver(url, ec) : syncAndClose(inPlace, ec));
  if (!written) {
    throw QPDFError::writeFailed("code 2: cannot write " + url.string() + ": " + ec.message());
  }
}

// Type tests ------------------------------------------------------------------

bool QPDFDocument::isInitialized(ObjectHandle h) const {
  return h != 0 && qpdf_oh_is_initialized(Q(handle_), h);
}
bool QPDFDocument::isNull(ObjectHandle h) const {
  return qpdf_oh_is_null(Q(handle_), h);
}
bool QPDFDocument::isName(ObjectHandle h) const {
  return qpdf_oh_is_name(Q(handle_), h);
}
bool QPDFDocument::isString(ObjectHandle h) const {
  return qpdf_oh_is_string(Q(handle_), h);
}
bool QPDFDocument::isArray(ObjectHandle h) const {
  return qpdf_oh_is_array(Q(handle_), h);
}
bool QPDFDocument::isDictionary(ObjectHandle h) const {
  return qpdf_oh_is_dictionary(Q(handle_), h);
}
bool QPDFDocument::isStream(ObjectHandle h) const {
  return qpdf_oh_is_stream(Q(handle_), h);
}
// True for integers and reals alike.
bool QPDFDocument::isNumber(ObjectHandle h) const {
  return qpdf_oh_is_number(Q(handle_), h);
}
bool QPDFDocument::isBool(ObjectHandle h) const {
  return qpdf_oh_is_bool(Q(handle_), h);
}

// Values ------------------------------------------------------------------------

bool QPDFDocument::boolValue(ObjectHandle h) const {
  QPDF_BOOL value = QPDF_FALSE;
  return isBool(h) && qpdf_oh_get_value_as_bool(Q(handle_), h, &value) && value;
}

// The name comes with its leading slash, as in "/Form", and comparisons must include it.
std::optional<std::string> QPDFDocument::name(ObjectHandle h) const {
  if (!isName(h)) {
    return std::nullopt;
  }
  const char* value = nullptr;
  size_t length = 0;
  if (!qpdf_oh_get_value_as_name(Q(handle_), h, &value, &length) || value == nullptr) {
    return std::nullopt;
  }
  return std::string(value, length);
}

// Integers come as doubles too, so those beyond 2^53 may lose their last digits.
std::optional<double> QPDFDocument::number(ObjectHandle h) const {
  double value = 0;
  if (!isNumber(h) || !qpdf_oh_get_value_as_number(Q(handle_), h, &value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<Bytes> QPDFDocument::stringBytes(ObjectHandle h) const {
  if (!isString(h)) {
    return std::nullopt;
  }
  size_t length = 0;
  const char* value = qpdf_oh_get_binary_string_value(Q(handle_), h, &length);
  if (value == nullptr) {
    return std::nullopt;
  }
  // Built with the length because a PDF string may contain zero bytes, at which a plain C string
  // would end.
  return Bytes(value, length);
}

// An indirect object is known by its number and generation, so two handles to it give equal IDs. A
// direct object has number 0 and is known by its handle alone. The walks that must not go round in
// circles, getInherited and contentStreamsWithForms, rest on this.
ObjectID QPDFDocument::objectID(ObjectHandle h) const {
  int num = qpdf_oh_get_object_id(Q(handle_), h);
  if (num > 0) {
    return ObjectID::indirect(num, qpdf_oh_get_generation(Q(handle_), h));
  }
  return ObjectID::direct(h);
}

// Dictionaries and arrays --------------------------------------------------------

OptHandle QPDFDocument::dictionary(ObjectHandle h) const {
  // A stream answers with its dictionary, which lets the key methods below take a stream or a
  // dictionary alike.
  if (isStream(h)) {
    return present(qpdf_oh_get_dict(Q(handle_), h));
  }
  if (isDictionary(h)) {
    return h;
  }
  return std::nullopt;
}

// qpdf treats a key whose value is null as absent, so this is false for it. The key is copied into
// a string because a string_view need not end in the zero that the C call looks for.
bool QPDFDocument::hasKey(ObjectHandle h, std::string_view key) const {
  OptHandle d = dictionary(h);
  return d && qpdf_oh_has_key(Q(handle_), *d, std::string(key).c_str());
}

bool QPDFDocument::keyRefersToNothing(ObjectHandle h, std::string_view key) const {
  OptHandle d = dictionary(h);
  if (!d) {
    return false;
  }
  // qpdf keeps the reference itself under the key; a missing key answers a direct null.
  const qpdf_oh value = qpdf_oh_get_key(Q(handle_), *d, std::string(key).c_str());
  // A reference to an object that does not exist resolves to null but keeps its number: /Key 5 0 R
  // without an object 5 gives true. A null written directly has number 0 and gives false.
  return qpdf_oh_get_object_id(Q(handle_), value) > 0 && qpdf_oh_is_null(Q(handle_), value);
}

OptHandle QPDFDocument::get(ObjectHandle h, std::string_view key) const {
  // The dictionary found once: a stream's is a new qpdf handle each time it is asked for.
  const OptHandle d = dictionary(h);
  if (!d) {
    return std::nullopt;
  }
  const std::string name(key);
  if (!qpdf_oh_has_key(Q(handle_), *d, name.c_str())) {
    return std::nullopt;
  }
  return present(qpdf_oh_get_key(Q(handle_), *d, name.c_str()));
}

// Climbs from the object through /Parent and takes the nearest value: a page without /Rotate under
// a node with 90 gives 90, whatever stands higher up.
OptHandle QPDFDocument::getInherited(ObjectHandle h, std::string_view key) const {
  std::unordered_set<ObjectID, ObjectIDHash> met{objectID(h)};
  ObjectHandle node = h;
  for (;;) {
    if (OptHandle value = get(node, key)) {
      return value;
    }
    OptHandle parent = get(node, "/Parent");
    if (!parent || isNull(*parent)) {
      return std::nullopt;
    }
    // A parent met before means that the chain runs in a circle, and the search ends without a
    // value instead of looping for ever.
    if (!met.insert(objectID(*parent)).second) {
      return std::nullopt;
    }
    node = *parent;
  }
}

std::vector<std::string> QPDFDocument::keys(ObjectHandle h) const {
  std::vector<std::string> result;
  OptHandle d = dictionary(h);
  if (!d) {
    return result;
  }
  qpdf_data q = Q(handle_);
  // qpdf keeps a single key iteration per document. All keys are therefore collected before the
  // caller sees any, and can be used for further lookups without upsetting the loop.
  qpdf_oh_begin_dict_key_iter(q, *d);
  while (qpdf_oh_dict_more_keys(q)) {
    const char* key = qpdf_oh_dict_next_key(q);
    if (key == nullptr) {
      break;
    }
    result.emplace_back(key);  // copied at once: the buffer is reused
  }
  return result;
}

std::int64_t QPDFDocument::arrayCount(ObjectHandle h) const {
  if (!isArray(h)) {
    return 0;
  }
  int n = qpdf_oh_get_array_n_items(Q(handle_), h);
  return n < 1 ? 0 : n;
}

OptHandle QPDFDocument::arrayItem(ObjectHandle array, std::int64_t index) const {
  if (!isArray(array) || index < 0) {
    return std::nullopt;
  }
  int n = qpdf_oh_get_array_n_items(Q(handle_), array);
  // The index is compared as 64 bits before it is narrowed to int below.
  if (n < 0 || index >= n) {
    return std::nullopt;
  }
  return present(qpdf_oh_get_array_item(Q(handle_), array, static_cast<int>(index)));
}

// Takes items from `start` up to but not including `end`. Missing items and those that are not
// numbers are left out without a gap, so a result shorter than end - start is a caller's only sign
// of them.
std::vector<double> arrayNumbers(std::int64_t start,
                                 std::int64_t end,
                                 const QPDFDocument& doc,
                                 ObjectHandle array) {
  std::vector<double> result;
  for (std::int64_t i = start; i < end; ++i) {
    if (OptHandle item = doc.arrayItem(array, i)) {
      if (std::optional<double> v = doc.number(*item)) {
        result.push_back(*v);
      }
    }
  }
  return result;
}

// Streams -------------------------------------------------------------------------

std::optional<StreamBytes> QPDFDocument::streamDataAtLevel(ObjectHandle stream,
                                                           DecodeLevel level) const {
  if (!isStream(stream)) {
    return std::nullopt;
  }
  QPDF_BOOL filtered = QPDF_FALSE;
  unsigned char* buffer = nullptr;
  size_t length = 0;
  // qpdf allocates the buffer with malloc and leaves it to the caller, so each way out below frees
  // it; free accepts null.
  QPDF_ERROR_CODE code =
      qpdf_oh_get_stream_data(Q(handle_), stream, static_cast<qpdf_stream_decode_level_e>(level),
                              &filtered, &buffer, &length);
  if (hasErrorBit(code) || buffer == nullptr) {
    std::free(buffer);
    if (qpdf_has_error(Q(handle_))) {
      (void)qpdf_get_error(Q(handle_));
    }
    // Success without a buffer is a stream of no bytes, which must not be mistaken for a failed
    // read.
    if (code == QPDF_SUCCESS && buffer == nullptr && length == 0) {
      return StreamBytes{Bytes(), filtered != QPDF_FALSE};
    }
    return std::nullopt;
  }
  StreamBytes result{Bytes(reinterpret_cast<const char*>(buffer), length), filtered != QPDF_FALSE};
  std::free(buffer);
  return result;
}

// Gives the bytes only when they are fully decoded, and nullopt for a stream that qpdf cannot
// decode.
std::optional<Bytes> QPDFDocument::streamData(ObjectHandle stream) const {
  std::optional<StreamBytes> data = streamDataAtLevel(stream, DecodeLevel::all);
  if (!data) {
    return std::nullopt;
  }
  if (!data->filtered && hasKey(stream, "/Filter")) {
    // Still encoded: parsing these bytes would read garbage.
    OptHandle filter = get(stream, "/Filter");
    // A /Filter that is null or an empty array names no encoding, so the bytes are already the
    // plain data even though qpdf filtered nothing.
    bool emptyFilter =
        filter && (isNull(*filter) || (isArray(*filter) && arrayCount(*filter) == 0));
    if (!emptyFilter) {
      return std::nullopt;
    }
  }
  return std::move(data->data);
}

// Unlike streamData, hands back the bytes even when they are still encoded. The caller has to look
// at `filtered` before parsing them.
std::optional<StreamBytes> QPDFDocument::streamDataGeneralized(ObjectHandle stream) const {
  return streamDataAtLevel(stream, DecodeLevel::generalized);
}

void QPDFDocument::replaceStreamData(ObjectHandle stream, std::string_view bytes) {
  qpdf_data q = Q(handle_);
  // The null stands for both filter and decode parameters, so `bytes` must be plain data. With the
  // old /Filter left in place, a reader would try to decode bytes that were never encoded.
  qpdf_oh none = qpdf_oh_new_null(q);
  qpdf_oh_replace_stream_data(q, stream, reinterpret_cast<const unsigned char*>(bytes.data()),
                              bytes.size(), none, none);
}

ObjectHandle QPDFDocument::newStream(std::string_view bytes) {
  // qpdf already makes new streams indirect.
  ObjectHandle s = qpdf_oh_new_stream(Q(handle_));
  replaceStreamData(s, bytes);
  return s;
}

// Builders and edits ------------------------------------------------------------------

ObjectHandle QPDFDocument::newDictionary() {
  return qpdf_oh_new_dictionary(Q(handle_));
}
ObjectHandle QPDFDocument::newArray() {
  return qpdf_oh_new_array(Q(handle_));
}
ObjectHandle QPDFDocument::newName(std::string_view nameWithSlash) {
  return qpdf_oh_new_name(Q(handle_), std::string(nameWithSlash).c_str());
}
ObjectHandle QPDFDocument::newInteger(std::int64_t value) {
  return qpdf_oh_new_integer(Q(handle_), value);
}

// Does nothing when `dict` is neither a dictionary nor a stream, and does not report it. The
// setters below go through here and share this.
void QPDFDocument::setKey(ObjectHandle dict, std::string_view key, ObjectHandle value) {
  if (OptHandle d = dictionary(dict)) {
    qpdf_oh_replace_key(Q(handle_), *d, std::string(key).c_str(), value);
  }
}

void QPDFDocument::removeKey(ObjectHandle dict, std::string_view key) {
  if (OptHandle d = dictionary(dict)) {
    qpdf_oh_remove_key(Q(handle_), *d, std::string(key).c_str());
  }
}

// The item comes first and the array second. Both are plain handles, so a swapped call compiles,
// and it is silently ignored when the second is not an array.
void QPDFDocument::appendItem(ObjectHandle item, ObjectHandle array) {
  if (isArray(array)) {
    qpdf_oh_append_item(Q(handle_), array, item);
  }
}

// Use the handle this returns, as it is the one that refers to the numbered object. When qpdf
// cannot make one, the handle passed in comes back.
ObjectHandle QPDFDocument::makeIndirect(ObjectHandle h) {
  ObjectHandle result = qpdf_make_indirect_object(Q(handle_), h);
  return isInitialized(result) ? result : h;
}

// Stores the bytes exactly as given, zero bytes included; setTextString is the one that encodes
// text.
void QPDFDocument::setString(ObjectHandle dict, std::string_view key, std::string_view text) {
  setKey(dict, key, qpdf_oh_new_binary_string(Q(handle_), text.data(), text.size()));
}

void QPDFDocument::setName(ObjectHandle dict,
                           std::string_view key,
                           std::string_view nameWithSlash) {
  setKey(dict, key, newName(nameWithSlash));
}

// Takes UTF-8 and lets qpdf write it as a PDF text string, in UTF-16 when the simpler encoding
// cannot hold it.
void QPDFDocument::setTextString(ObjectHandle dict, std::string_view key, std::string_view utf8) {
  setKey(dict, key, qpdf_oh_new_binary_unicode_string(Q(handle_), utf8.data(), utf8.size()));
}

// Pages -----------------------------------------------------------------------------

bool QPDFDocument::addPage(ObjectHandle page) {
  qpdf_data q = Q(handle_);
  // The page goes in as the last one. It is made indirect first because a page tree refers to its
  // pages by reference, and the document is passed twice because the page is already its own.
  if (hasErrorBit(qpdf_add_page(q, q, makeIndirect(page), QPDF_FALSE))) {
    (void)qpdf_get_error(q);
    return false;
  }
  return true;
}

OptHandle QPDFDocument::page(std::int64_t index) const {
  if (index < 0 || index >= pageCount()) {
    return std::nullopt;
  }
  return present(qpdf_get_page_n(Q(handle_), static_cast<size_t>(index)));
}

// /Contents may be one stream or an array of them. The array's order is kept, since the streams
// together form one run of drawing operators; items that are not streams are passed over.
std::vector<ObjectHandle> QPDFDocument::pageContentStreams(ObjectHandle pageHandle) const {
  std::vector<ObjectHandle> result;
  OptHandle contents = get(pageHandle, "/Contents");
  if (!contents) {
    return result;
  }
  if (isStream(*contents)) {
    result.push_back(*contents);
  } else if (isArray(*contents)) {
    std::int64_t n = arrayCount(*contents);
    for (std::int64_t i = 0; i < n; ++i) {
      OptHandle item = arrayItem(*contents, i);
      if (item && isStream(*item)) {
        result.push_back(*item);
      }
    }
  }
  return result;
}

// Keeps only the XObjects whose /Subtype is /Form, so images are left out. The keys still carry
// their slash here.
std::vector<std::pair<std::string, ObjectHandle>> QPDFDocument::formsOf(OptHandle resources) const {
  std::vector<std::pair<std::string, ObjectHandle>> result;
  if (!resources) {
    return result;
  }
  OptHandle xobjects = get(*resources, "/XObject");
  if (!xobjects || !isDictionary(*xobjects)) {
    return result;
  }
  for (const std::string& key : keys(*xobjects)) {
    OptHandle value = get(*xobjects, key);
    if (!value || !isStream(*value)) {
      continue;
    }
    OptHandle subtype = get(*value, "/Subtype");
    if (subtype && name(*subtype) == "/Form") {
      result.emplace_back(key, *value);
    }
  }
  return result;
}

// Looks at the page's own /Resources only, while contentStreamsWithForms also takes inherited
// ones.
std::map<std::string, ObjectHandle> QPDFDocument::pageFormXObjects(ObjectHandle pageHandle) const {
  return formXObjects(get(pageHandle, "/Resources"));
}

std::map<std::string, ObjectHandle> QPDFDocument::formXObjects(OptHandle resources) const {
  std::map<std::string, ObjectHandle> result;
  for (auto& [key, form] : formsOf(resources)) {
    // Drops the slash: "/Fm0" becomes "Fm0", the name as callers look it up.
    result.emplace(key.substr(1), form);
  }
  return result;
}

std::vector<ObjectHandle> QPDFDocument::contentStreamsWithForms(ObjectHandle pageHandle) const {
  std::vector<ObjectHandle> result;
  std::unordered_set<ObjectID, ObjectIDHash> visited;
  // Explicit depth-first work list: a stream is appended, then the forms it uses follow it,
  // in key order, before its later siblings.
  std::vector<ObjectHandle> pending;
  // Work is taken from the back of `pending`, so items go in reversed to come out in order. With
  // content C, forms A and B, and D used by A, the list starts as B, A, C and the result is C, A,
  // D, B.
  auto pushReversed = [&pending](const std::vector<ObjectHandle>& items) {
    pending.insert(pending.end(), items.rbegin(), items.rend());
  };
  std::vector<ObjectHandle> top = pageContentStreams(pageHandle);
  // The resources the page draws with: its own, or those it inherits from the page tree.
  // A form without resources of its own names forms from the same dictionary, so they are
  // reached from here too.
  for (auto& entry : formsOf(getInherited(pageHandle, "/Resources"))) {
    top.push_back(entry.second);
  }
  pushReversed(top);
  while (!pending.empty()) {
    ObjectHandle stream = pending.back();
    pending.pop_back();
    // A form used in several places is listed once, where it is first met. This also ends the walk
    // when a form refers to itself, directly or through others.
    if (!visited.insert(objectID(stream)).second) {
      continue;
    }
    result.push_back(stream);
    std::vector<ObjectHandle> children;
    for (auto& entry : formsOf(get(stream, "/Resources"))) {
      children.push_back(entry.second);
    }
    pushReversed(children);
  }
  return result;
}

// qpdf copies an indirect object along with what it refers to; a direct one is an error and gives
// nullopt. Keep `foreign` alive until this document has been written, since qpdf may read a copied
// stream's data from its source only then.
OptHandle QPDFDocument::copyForeignObject(const QPDFDocument& foreign, ObjectHandle handle) {
  qpdf_data q = Q(handle_);
  ObjectHandle copy = qpdf_oh_copy_foreign_object(q, Q(foreign.handle_), handle);
  if (qpdf_has_error(q)) {
    (void)qpdf_get_error(q);  // consumed: reported as an absent copy
    return std::nullopt;
  }
  return present(copy);
}

}  // namespace velkano
