#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/object_id.h"
#include "pdf/qpdf_error.h"

namespace velkano {

// A qpdf object handle: meaningful only inside the QPDFDocument that produced it.
// 0 is never handed out; a missing object is std::nullopt.
using ObjectHandle = std::uint32_t;
using OptHandle = std::optional<ObjectHandle>;

// Byte buffers (stream data, string objects, names) are std::string holding raw bytes.
using Bytes = std::string;

// qpdf decode levels used with streamDataAtLevel.
enum class DecodeLevel : int { none = 0, generalized = 1, specialized = 2, all = 3 };

// Stream bytes together with whether qpdf removed every filter at the asked level.
struct StreamBytes {
  Bytes data;
  bool filtered = false;
};

// One PDF opened with qpdf. Owns the qpdf instance; never copied.
// Accessors never throw: a wrong kind, missing key or bad index gives an absent value.
class QPDFDocument {
 public:
  // Opens the file; throws QPDFError::openFailed / initFailed.
  explicit QPDFDocument(const std::filesystem::path& sourceURL);
  // The file opened for reading only, throwing as the constructor does. Inside a
  // QPDFReadScope on this thread, every reader of the same path holding the same bytes is
  // handed the one document opened first; outside one, each is opened for its reader.
  static std::shared_ptr<const QPDFDocument> openForReading(const std::filesystem::path& sourceURL);
  // A new document without pages (qpdf_empty_pdf); throws QPDFError::initFailed.
  static std::unique_ptr<QPDFDocument> empty();
  ~QPDFDocument();
  QPDFDocument(const QPDFDocument&) = delete;
  QPDFDocument& operator=(const QPDFDocument&) = delete;

  const std::filesystem::path& sourceURL() const { return sourceURL_; }
  const std::vector<std::string>& warningMessages() const { return warningMessages_; }
  bool wasRepaired() const;
  std::string lastErrorMessage() const;
  bool isEncrypted() const;
  bool allowsExtractAll() const;
  std::int64_t pageCount() const;
  OptHandle trailer() const;
  OptHandle root() const;

  // Writes the document, synced, to `url`: through a file without a name in its folder that
  // is then put in place (replacing what is there), or, for /proc/self/fd/<n> (a file
  // without a name that the caller holds and places itself), into that file. Throws
  // QPDFError::writeFailed. No partial file is ever left at a name.
  void write(const std::filesystem::path& url);

  // Type tests.
  bool isInitialized(ObjectHandle h) const;
  bool isNull(ObjectHandle h) const;
  bool isName(ObjectHandle h) const;
  bool isString(ObjectHandle h) const;
  bool isArray(ObjectHandle h) const;
  bool isDictionary(ObjectHandle h) const;  // false for streams
  bool isStream(ObjectHandle h) const;
  bool isNumber(ObjectHandle h) const;
  bool isBool(ObjectHandle h) const;

  // Values.
  bool boolValue(ObjectHandle h) const;
  // The name with its leading "/", as raw bytes (escapes decoded, nothing replaced).
  std::optional<std::string> name(ObjectHandle h) const;
  std::optional<double> number(ObjectHandle h) const;
  std::optional<Bytes> stringBytes(ObjectHandle h) const;
  ObjectID objectID(ObjectHandle h) const;

  // Dictionaries (a stream answers for its dictionary) and arrays. Keys carry "/".
  OptHandle dictionary(ObjectHandle h) const;
  bool hasKey(ObjectHandle h, std::string_view key) const;
  // Whether the key holds a reference to an object qpdf reads as nothing (one it could not
  // parse, or that is not there): qpdf then answers the key as missing, while another reader
  // may still find the object.
  bool keyRefersToNothing(ObjectHandle h, std::string_view key) const;
  OptHandle get(ObjectHandle h, std::string_view key) const;
  OptHandle getInherited(ObjectHandle h, std::string_view key) const;
  std::vector<std::string> keys(ObjectHandle h) const;
  std::int64_t arrayCount(ObjectHandle h) const;
  OptHandle arrayItem(ObjectHandle array, std::int64_t index) const;

  // Streams. streamData answers absent when a stream with a /Filter could not be fully
  // decoded; streamDataGeneralized reports whether the filters were removed.
  std::optional<StreamBytes> streamDataAtLevel(ObjectHandle stream, DecodeLevel level) const;
  std::optional<Bytes> streamData(ObjectHandle stream) const;
  std::optional<StreamBytes> streamDataGeneralized(ObjectHandle stream) const;
  void replaceStreamData(ObjectHandle stream, std::string_view bytes);
  ObjectHandle newStream(std::string_view bytes);

  // Builders and edits.
  ObjectHandle newDictionary();
  ObjectHandle newArray();
  ObjectHandle newName(std::string_view nameWithSlash);
  ObjectHandle newInteger(std::int64_t value);
  void setKey(ObjectHandle dict, std::string_view key, ObjectHandle value);
  void removeKey(ObjectHandle dict, std::string_view key);
  void appendItem(ObjectHandle item, ObjectHandle array);
  ObjectHandle makeIndirect(ObjectHandle h);
  void setString(ObjectHandle dict, std::string_view key, std::string_view text);
  void setName(ObjectHandle dict, std::string_view key, std::string_view nameWithSlash);
  // A PDF text string from UTF-8 (PDFDocEncoding where it can show the text, else UTF-16).
  void setTextString(ObjectHandle dict, std::string_view key, std::string_view utf8);

  // Pages.
  OptHandle page(std::int64_t index) const;
  // Appends a page dictionary (made indirect) to the page tree; false when qpdf refuses.
  bool addPage(ObjectHandle page);
  std::vector<ObjectHandle> pageContentStreams(ObjectHandle page) const;
  // Resource name (without "/") -> Form XObject stream, from the page's own /Resources.
  std::map<std::string, ObjectHandle> pageFormXObjects(ObjectHandle page) const;
  // The same from a /Resources dictionary's /XObject entry (none: empty).
  std::map<std::string, ObjectHandle> formXObjects(OptHandle resources) const;
  // Content streams, then every Form XObject reached from the resources the page draws with
  // (inherited ones too), each once (depth first).
  std::vector<ObjectHandle> contentStreamsWithForms(ObjectHandle page) const;

  // A copy in this document of an object of `foreign` and everything it refers to; stream
  // data is read from `foreign` only when this document is written, so `foreign` must stay
  // open until then. Absent when qpdf refuses.
  OptHandle copyForeignObject(const QPDFDocument& foreign, ObjectHandle handle);

 private:
  struct Impl;
  QPDFDocument() = default;
  // Opens `url` from `contents`, its bytes (absent: qpdf reads the file itself).
  QPDFDocument(const std::filesystem::path& url, std::optional<std::string> contents);
  OptHandle present(ObjectHandle h) const;
  // Form XObjects of a /Resources value's /XObject dictionary, in key order.
  std::vector<std::pair<std::string, ObjectHandle>> formsOf(OptHandle resources) const;
  void drainWarnings();

  void* handle_ = nullptr;  // qpdf_data
  // The file's bytes that qpdf reads from (empty for a document qpdf reads from the file);
  // qpdf holds pointers into it until it is cleaned up.
  std::string contents_;
  std::filesystem::path sourceURL_;
  std::vector<std::string> warningMessages_;
};

// While one lives, the documents QPDFDocument::openForReading opens on this thread (a few
// files at most) are kept and handed to every later reader of the same file: a run whose steps
// each read its input and its output parses each once. Taken by a run around what it does.
class QPDFReadScope {
 public:
  QPDFReadScope();
  ~QPDFReadScope();
  QPDFReadScope(const QPDFReadScope&) = delete;
  QPDFReadScope& operator=(const QPDFReadScope&) = delete;

  static constexpr std::size_t maximumFiles = 4;
};

// Numeric values of array items [start, end), skipping absent and non-numeric items.
std::vector<double> arrayNumbers(std::int64_t start,
                                 std::int64_t end,
                                 const QPDFDocument& doc,
                                 ObjectHandle array);

}  // namespace velkano
