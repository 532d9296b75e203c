/*
 * Puts verification records on disk and makes the pieces that records are built from: file
 * entries, rules, term entries and short text lines. Saving takes two steps: the encoded bytes go
 * into an unnamed temporary file in the target's folder, and only then does that file get its
 * name. stage and place expose these steps separately and in that order, while write runs both;
 * failures handled here are thrown as RecordWriteError. Ids connect the pieces: termId numbers
 * terms by list position, and termRecords uses the same ids to find page counts in the page
 * checks.
 */
#include "record/record_writer.h"

#include <algorithm>
#include <numeric>
#include <system_error>

#include "model/verification_record_coding.h"
#include "pdf/file_digest.h"
#include "pdf/grapheme_clusters.h"
#include "platform/app_info.h"
#include "platform/number_text.h"
#include "platform/temp_file.h"

namespace velkano {

std::filesystem::path RecordWriter::recordURL(const std::filesystem::path& output) {
  return RecordLocation::forOutput(output);
}

namespace {

std::string takenMessage(const std::string& where) {
  return "A file already exists at " + where + "; the verification record was not written over it.";
}

// Returns a file that holds the bytes but has no name yet, so a failure here leaves `location` as
// it was. unnamedIn reports no error code, hence the fixed reason in the first message.
TempFile staged(const std::string& bytes, const std::filesystem::path& location) {
  const std::string where = location.string();
  TempFile temp = TempFile::unnamedIn(folderOf(location));
  if (!temp.valid()) {
    throw RecordWriteError(RecordWriteError::Kind::failed,
                           "The verification record could not be written to " + where +
                               ": cannot create a file in its folder.");
  }
  std::error_code ec;
  if (!temp.write(bytes, ec)) {
    throw RecordWriteError(
        RecordWriteError::Kind::failed,
        "The verification record could not be written to " + where + ": " + ec.message() + ".");
  }
  return temp;
}

}  // namespace

TempFile RecordWriter::stage(const VerificationRecord& record,
                             const std::filesystem::path& location) {
  return staged(VerificationRecordCoding::encode(record), location);
}

// `staged` is the parameter here and hides the helper function of that name. An occupied location
// is reported as Kind::exists, so callers can tell it from other failures, which carry the
// system's message.
void RecordWriter::place(TempFile& staged,
                         const std::filesystem::path& location,
                         bool replaceExisting) {
  const std::string where = location.string();
  std::error_code ec;
  if (replaceExisting ? staged.placeOver(location, ec) : staged.placeAt(location, ec)) {
    return;
  }
  if (ec == std::errc::file_exists) {
    throw RecordWriteError(RecordWriteError::Kind::exists, takenMessage(where));
  }
  throw RecordWriteError(
      RecordWriteError::Kind::failed,
      "The verification record could not be written to " + where + ": " + ec.message() + ".");
}

void RecordWriter::write(const VerificationRecord& record,
                         const std::filesystem::path& location,
                         bool replaceExisting) {
  const std::string bytes = VerificationRecordCoding::encode(record);
  std::error_code ec;
  // An early refusal before anything is staged. symlink_status does not follow links, so a
  // dangling link also counts as taken. If the query itself fails, `ec` is set and the code goes
  // on to the real write, which reports its own error. A file that appears after this test is left
  // to place.
  if (!replaceExisting &&
      std::filesystem::symlink_status(location, ec).type() !=
          std::filesystem::file_type::not_found &&
      !ec) {
    throw RecordWriteError(RecordWriteError::Kind::exists, takenMessage(location.string()));
  }
  TempFile file = staged(bytes, location);
  place(file, location, replaceExisting);
}

AppInfo RecordWriter::appInfo() {
  return appInfo(build_info::version, build_info::build);
}

// Empty build values fall back to fixed ones, so neither field is ever blank.
AppInfo RecordWriter::appInfo(std::string_view version, std::string_view build) {
  AppInfo info;
  info.name = "Velkano";
  info.version = version.empty() ? "0.1.0" : std::string(version);
  info.build = build.empty() ? "1" : std::string(build);
  return info;
}

std::string RecordWriter::sha256Hex(std::string_view bytes) {
  return hexDigest(FileDigest::sha256OfBytes(bytes));
}

// An unreadable file does not throw: name and pages are still filled in, while size and digest are
// left unset and readFully is not raised.
RecordWriter::FileDescription RecordWriter::fileRecord(const std::filesystem::path& file,
                                                       std::int64_t pages) {
  FileDescription description;
  description.record.name = file.filename().string();
  description.record.pages = pages;
  if (std::optional<FileDigest::Contents> read = FileDigest::contents(file)) {
    description.record.size_bytes = static_cast<std::int64_t>(read->size);
    description.record.sha256 = hexDigest(read->digest);
    description.readFully = true;
  }
  return description;
}

// Ids count from 1, the index from 0: index 0 gives "term-1".
std::string RecordWriter::termId(std::size_t index) {
  return "term-" + NumberText::integer(static_cast<std::int64_t>(index) + 1);
}

Rule RecordWriter::termRule(std::size_t index,
                            const std::string& term,
                            const RedactionSummary& summary) {
  Rule rule;
  rule.rule_id = termId(index);
  rule.kind = "search_term";
  // Looked up by the exact term text, so a term listed twice gets the full count in both rules;
  // one without an entry gets 0.
  auto hits = summary.termHits.find(term);
  rule.hit_count = hits == summary.termHits.end() ? 0 : hits->second;
  return rule;
}

// Both numbers in the id are 0-based: page index 2 at position 0 gives "region-2-0". The position
// keeps ids distinct when one page has several regions.
Rule RecordWriter::regionRule(std::size_t position,
                              const RegionSelection& selection,
                              const std::map<UUID, std::int64_t>& regionCounts) {
  Rule rule;
  rule.rule_id = "region-" + NumberText::integer(selection.pageIndex) + "-" +
                 NumberText::integer(static_cast<std::int64_t>(position));
  rule.kind = "region";
  auto count = regionCounts.find(selection.id);
  rule.hit_count = count == regionCounts.end() ? 0 : count->second;
  return rule;
}

// Sorts indices and then copies, so the caller's list keeps its order. The sort must be stable,
// because positions end up in rule ids: page indices 2, 0, 2 give the order 1, 0, 2, with the two
// regions of page 2 as they were.
std::vector<RegionSelection> RecordWriter::pageOrder(
    const std::vector<RegionSelection>& selections) {
  std::vector<std::size_t> order(selections.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return selections[a].pageIndex < selections[b].pageIndex;
  });
  std::vector<RegionSelection> sorted;
  sorted.reserve(selections.size());
  for (std::size_t i : order) {
    sorted.push_back(selections[i]);
  }
  return sorted;
}

// Stores the term's id and length, not its text. The length counts grapheme clusters, so a letter
// with a combining accent is one character.
TermRecord RecordWriter::termRecord(std::size_t index,
                                    const std::string& term,
                                    const std::map<std::string, std::int64_t>& pagesPerTerm) {
  TermRecord record;
  record.id = termId(index);
  record.characters = static_cast<std::int64_t>(GraphemeClusters::count(term));
  auto pages = pagesPerTerm.find(term);
  record.pages = pages == pagesPerTerm.end() ? 0 : pages->second;
  return record;
}

// Absent without terms. Without page checks each term is still listed, with 0 pages.
std::optional<std::vector<TermRecord>> RecordWriter::termRecords(
    const std::vector<std::string>& terms,
    const std::optional<std::vector<PageCheckRecord>>& pageChecks) {
  if (terms.empty()) {
    return std::nullopt;
  }
  std::map<std::string, std::int64_t> pagesById;
  if (pageChecks) {
    for (const PageCheckRecord& check : *pageChecks) {
      // Adds one per entry with hits, however many hits it has: entries of 3, 0 and 1 hits for
      // "term-2" give 2. The key is the entry's term value, so it counts only where that equals a
      // termId.
      for (const PageTermRecord& entry : check.terms) {
        if (entry.hits > 0) {
          ++pagesById[entry.term];
        }
      }
    }
  }
  std::vector<TermRecord> records;
  records.reserve(terms.size());
  for (std::size_t i = 0; i < terms.size(); ++i) {
    // The empty map makes termRecord set 0 pages; the count found by id replaces it below.
    TermRecord record = termRecord(i, terms[i], {});
    auto pages = pagesById.find(record.id);
    record.pages = pages == pagesById.end() ? 0 : pages->second;
    records.push_back(std::move(record));
  }
  return records;
}

// The page stays 0-based here, unlike in pixelCheckLine, which adds one.
std::string RecordWriter::regionText(const RegionSelection& selection) {
  Rect box = selection.boundingBox();
  return "page=" + NumberText::integer(selection.pageIndex) + " x=" + NumberText::fixed(box.x, 4) +
         " y=" + NumberText::fixed(box.y, 4) + " w=" + NumberText::fixed(box.width, 4) +
         " h=" + NumberText::fixed(box.height, 4) +
         " shape=" + std::string(RegionSelection::rawValue(selection.shape));
}

std::string RecordWriter::pixelCheckLine(const PixelCheckRecord& check, bool withDetail) {
  std::string line = "p" + NumberText::integer(check.page + 1) + " " + check.path + " " +
                     check.status + " ink=" + NumberText::fixed(check.ink_fraction, 4) +
                     " changed=" + NumberText::fixed(check.changed_fraction, 4);
  if (withDetail) {
    line += " " + check.detail;
  }
  // Accepted is tested first, so a candidate both found and accepted is reported only as accepted.
  // An absent flag counts as false, and with neither flag set nothing is added.
  if (check.candidate_accepted.value_or(false)) {
    line += " candidate=accepted";
  } else if (check.candidate_found.value_or(false)) {
    line += " candidate=found-not-applied";
  }
  return line;
}

}  // namespace velkano
