#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/notification_event.h"
#include "model/preflight_report.h"
#include "model/redaction_summary.h"
#include "model/region_selection.h"
#include "model/verification_record.h"
#include "platform/temp_file.h"
#include "platform/uuid.h"

namespace velkano {

// A record file that could not be written. Encoding failures (a non-finite number) reach the
// caller as JsonWriteError instead, before anything is written.
class RecordWriteError : public std::runtime_error {
 public:
  enum class Kind { exists, failed };
  RecordWriteError(Kind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Where a run's verification record goes, how it is written, and the pieces the record
// builders share. Stateless; a record never carries the text of a search term.
struct RecordWriter {
  // The record beside an output: its last extension replaced by "record.json".
  static std::filesystem::path recordURL(const std::filesystem::path& output);

  // Encodes the record (sorted keys, "/" unescaped, pretty-printed) and writes it through a
  // synced file without a name in the folder of `location` (stage, then place). A run's first
  // record never replaces anything: with `replaceExisting` false an existing file fails the write
  // (RecordWriteError::exists) and stays as it was. Only a re-write of the run's own record (page
  // checks added, an accepted candidate over its blocked record) passes true and replaces it
  // atomically. Throws JsonWriteError when the record cannot be encoded (nothing is written) and
  // RecordWriteError when the file cannot be written (nothing is left at `location`).
  static void write(const VerificationRecord& record,
                    const std::filesystem::path& location,
                    bool replaceExisting = false);
  // The two halves of write, for a run that places its record together with its output:
  // the encoded record in a new file without a name in the folder of `location` (throws
  // JsonWriteError, or RecordWriteError when the file cannot be made or written), and its
  // placement at `location` (synced; replacing only with `replaceExisting`; throws
  // RecordWriteError, of kind exists when a file is there).
  static TempFile stage(const VerificationRecord& record, const std::filesystem::path& location);
  static void place(TempFile& staged, const std::filesystem::path& location, bool replaceExisting);

  // "Velkano" with this build's version and build number ("0.1.0" and "1" when empty).
  static AppInfo appInfo();
  // The same from a given version and build number.
  static AppInfo appInfo(std::string_view version, std::string_view build);

  // SHA-256 of the bytes as 64 lower-case hexadecimal digits.
  static std::string sha256Hex(std::string_view bytes);

  // The file record of an input or output, from one read of the file: its name, the bytes
  // read and their digest, and `pages`. A file that cannot be read to its end (missing,
  // unreadable, failing part-way) gets size 0 and an empty sha256, and readFully false: the
  // record must not state a digest of bytes nobody read. An empty file is read fully and
  // keeps the digest of the empty input.
  struct FileDescription {
    FileRecord record;
    bool readFully = false;
  };
  static FileDescription fileRecord(const std::filesystem::path& file, std::int64_t pages);

  // "term-<index + 1>".
  static std::string termId(std::size_t index);
  // The rule of the term at `index`, with the summary's hit count of its text (0 when none).
  static Rule termRule(std::size_t index, const std::string& term, const RedactionSummary& summary);
  // The rule of the selection at `position` of pageOrder: "region-<page>-<position>" with the
  // characters the run found inside it on the input (0 when `regionCounts` has none).
  static Rule regionRule(std::size_t position,
                         const RegionSelection& selection,
                         const std::map<UUID, std::int64_t>& regionCounts);
  // The selections sorted by page, those of one page in their given order.
  static std::vector<RegionSelection> pageOrder(const std::vector<RegionSelection>& selections);

  // The term record of the term at `index`: its id, its length in user-perceived characters
  // and the entry of `pagesPerTerm` under its text (0 when absent).
  static TermRecord termRecord(std::size_t index,
                               const std::string& term,
                               const std::map<std::string, std::int64_t>& pagesPerTerm);
  // The term records of a run, with pages counted over the page checks (one per page-term
  // entry with hits); absent for a run without terms.
  static std::optional<std::vector<TermRecord>> termRecords(
      const std::vector<std::string>& terms,
      const std::optional<std::vector<PageCheckRecord>>& pageChecks);

  // "page=%d x=%.4f y=%.4f w=%.4f h=%.4f shape=<raw shape>" from the bounding box.
  static std::string regionText(const RegionSelection& selection);

  // "p<page + 1> <path> <status> ink=%.4f changed=%.4f", then " <detail>" when asked for,
  // then " candidate=accepted" or " candidate=found-not-applied". Joined with "; " in the
  // detail of check I.
  static std::string pixelCheckLine(const PixelCheckRecord& check, bool withDetail);

  // The record builders, one per way a run ends. They read the input and output files for
  // their file records and take every other figure from the caller; they never fail and
  // never write. `now` is the record's created_at. An absent `support` means the
  // preflight's verdict.
  using Clock = std::chrono::system_clock;

  // A released output's record also says whether the user kept annotations, form fields
  // and metadata (`keepContainers`) and in how many places the released file's containers
  // still carry target text (`containerLeaks`, counted whether or not they were kept).

  // A run with search terms (with or without regions) that released a proven output.
  static VerificationRecord combinedRecord(
      const std::filesystem::path& input,
      const std::filesystem::path& output,
      const PreflightReport& preflight,
      const RedactionSummary& summary,
      const std::vector<std::string>& terms,
      const std::vector<std::int64_t>& termPages,
      const std::vector<RegionSelection>& selections,
      const std::map<UUID, std::int64_t>& regionCounts,
      const std::vector<std::int64_t>& requestedPages,
      const std::optional<Support>& support,
      const std::vector<NotificationEvent>& notifications,
      const std::optional<std::vector<PageCheckRecord>>& pageChecks,
      bool keepContainers,
      std::int64_t containerLeaks,
      Clock::time_point now = Clock::now());

  // A region-only run that released a proven output.
  static VerificationRecord regionRecord(const std::filesystem::path& input,
                                         const std::filesystem::path& output,
                                         const PreflightReport& preflight,
                                         const RedactionSummary& summary,
                                         const std::vector<RegionSelection>& selections,
                                         const std::map<UUID, std::int64_t>& regionCounts,
                                         const std::vector<std::int64_t>& requestedPages,
                                         const std::optional<Support>& support,
                                         const std::vector<NotificationEvent>& notifications,
                                         bool keepContainers,
                                         std::int64_t containerLeaks,
                                         Clock::time_point now = Clock::now());

  // A run blocked because pixel checks did not prove an invisible-text hit gone; nothing
  // was released (outcome "uncertain").
  static VerificationRecord strictRecord(const std::filesystem::path& input,
                                         const PreflightReport& preflight,
                                         const RedactionSummary& summary,
                                         const std::vector<std::string>& terms,
                                         const std::vector<std::int64_t>& requestedPages,
                                         const Support& support,
                                         const std::map<std::string, std::int64_t>& pagesPerTerm,
                                         const std::vector<NotificationEvent>& notifications,
                                         const std::vector<RegionSelection>& selections,
                                         const std::map<UUID, std::int64_t>& regionCounts,
                                         Clock::time_point now = Clock::now());

  // A run refused by the preflight or by a failed Strict step; nothing was released.
  static VerificationRecord refusedRecord(const std::filesystem::path& input,
                                          const PreflightReport& preflight,
                                          const std::optional<Support>& support,
                                          const std::vector<NotificationEvent>& notifications,
                                          Clock::time_point now = Clock::now());
};

}  // namespace velkano
