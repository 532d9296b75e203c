#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/notification_event.h"
#include "model/support.h"

namespace velkano {

// The records of one export run's verification file. Field names are the JSON keys.

struct AppInfo {
  std::string name;
  std::string version;
  std::string build;
  friend bool operator==(const AppInfo&, const AppInfo&) = default;
};

// One PDF file: name (last path component), bytes read, their SHA-256 in lower-case hex,
// and its page count. The flags describe the input of non-refused records only.
struct FileRecord {
  std::string name;
  std::int64_t size_bytes = 0;
  std::string sha256;
  std::int64_t pages = 0;
  std::optional<bool> encrypted;
  std::optional<bool> signed_;  // JSON key "signed"
  std::optional<bool> pdfa;
  std::optional<bool> repaired;  // reserved: never set by our writer
  friend bool operator==(const FileRecord&, const FileRecord&) = default;
};

struct Rule {
  std::string rule_id;
  std::string kind;                        // "search_term", "region" or "cleanup"
  std::optional<std::string> hmac_sha256;  // reserved: never written by our writer
  std::int64_t hit_count = 0;
  friend bool operator==(const Rule&, const Rule&) = default;
};

struct RuleSnapshot {
  std::string mode;  // a SupportMode raw value, read back as plain text
  std::vector<Rule> rules;
  std::int64_t hit_count = 0;
  std::vector<std::int64_t> pages;
  std::optional<std::string> text_style;
  std::optional<std::string> image_style;
  std::optional<std::string> image_fill;
  std::optional<std::string> mask_text;  // reserved: never written by our writer
  std::optional<std::string> bar_tone;
  friend bool operator==(const RuleSnapshot&, const RuleSnapshot&) = default;
};

struct CheckResult {
  std::string id;
  std::string status;  // "pass", "fail", "not_run", "not_applicable", "uncertain", ...
  std::optional<std::int64_t> count;
  std::optional<std::string> detail;
  friend bool operator==(const CheckResult&, const CheckResult&) = default;
};

// The engines of a run; EngineNames (pdf) gives the texts of this build.
struct ToolInfo {
  std::string pdf_engine;
  std::string file_engine;
  std::optional<std::string> subset_engine;

  static ToolInfo precisionPass();
  static ToolInfo strictPass();
  static ToolInfo refused();
  friend bool operator==(const ToolInfo&, const ToolInfo&) = default;
};

// One search term, without its text.
struct TermRecord {
  std::string id;
  std::int64_t characters = 0;
  std::int64_t pages = 0;
  friend bool operator==(const TermRecord&, const TermRecord&) = default;
};

// [x, y, width, height] in page points. A stored box that is not exactly four numbers is read
// as absent (the record's other members are decoded strictly).
using RecordBox = std::array<double, 4>;

// One comparison of rendered input and output pixels inside a hit box.
struct PixelCheckRecord {
  std::int64_t page = 0;
  std::string path;
  std::string status;
  double ink_fraction = 0;
  double changed_fraction = 0;
  std::string detail;
  std::optional<bool> candidate_found;
  std::optional<std::string> candidate_source;
  std::optional<bool> candidate_accepted;
  std::optional<RecordBox> hit_box_before;
  std::optional<RecordBox> candidate_box;
  std::optional<RecordBox> hit_box_after;
  std::optional<std::string> box_source;
  friend bool operator==(const PixelCheckRecord&, const PixelCheckRecord&) = default;
};

struct PageTermRecord {
  std::string term;
  std::int64_t hits = 0;
  friend bool operator==(const PageTermRecord&, const PageTermRecord&) = default;
};

struct PageCheckRecord {
  std::int64_t page = 0;
  std::vector<PageTermRecord> terms;
  std::vector<std::string> region_ids;
  bool rasterized = false;
  // Written only when true.
  std::optional<bool> text_layer_cleared;
  friend bool operator==(const PageCheckRecord&, const PageCheckRecord&) = default;
};

struct VerificationRecord {
  // The only record version this build writes and reads.
  static constexpr std::string_view currentVersion = "1.0";

  std::string record_version;
  AppInfo app;
  std::string created_at;
  FileRecord input;
  std::optional<FileRecord> output;
  RuleSnapshot rule_snapshot;
  Support support;
  std::vector<NotificationEvent> notifications;
  std::vector<CheckResult> checks;
  Outcome outcome = Outcome::error;
  ToolInfo tool;
  std::optional<std::map<std::string, std::string>> diagnostics;
  std::optional<std::vector<TermRecord>> terms;
  std::optional<std::vector<PixelCheckRecord>> pixel_checks;
  std::optional<std::vector<PageCheckRecord>> page_checks;
  friend bool operator==(const VerificationRecord&, const VerificationRecord&) = default;
};

// Where a run's record lies: beside the output, under the output's name with its last
// extension replaced by "record.json" (report.pdf -> report.record.json; a name without
// extension gains ".record.json").
struct RecordLocation {
  static std::filesystem::path forOutput(const std::filesystem::path& output);
};

// created_at: ISO 8601 in UTC with seconds and "Z", e.g. "2025-03-03T14:05:09Z".
struct RecordTimestamp {
  static std::string format(std::int64_t secondsSinceEpoch);
  static std::string now();
};

}  // namespace velkano
