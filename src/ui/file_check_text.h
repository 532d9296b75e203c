#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/document_audit.h"
#include "model/preflight_report.h"
#include "ui/ui_style.h"

namespace velkano {

// One cleanup category of the inventory and how many things of it an export strips.
struct CleanupCheck {
  std::string title;
  std::int64_t count = 0;

  friend bool operator==(const CleanupCheck&, const CleanupCheck&) = default;
};

// One fact of "What's in the file", as a RiskBadge shows it.
struct InventoryFact {
  std::string title;
  bool active = false;  // the fact applies to this file
  UiColor color = UiColor::secondary;
  std::string value;

  friend bool operator==(const InventoryFact&, const InventoryFact&) = default;
};

// What the file check row and its inventory popover say about the open file: texts, colours
// and badges from the preflight, the inventory (absent when there is none) and whether an
// export is blocked. No widgets; numbers are plain decimal integers.
struct FileCheckText {
  // "Precise redaction possible", "Strict fallback required", "Will be refused".
  static std::string fileCheckVerdict(SupportMode mode);
  // The verdict's colour in the popover header: green, orange, red.
  static UiColor verdictColor(SupportMode mode);
  // The six categories in their order; none without an inventory.
  static std::vector<CleanupCheck> cleanupChecks(const std::optional<DocumentAudit>& audit);
  // "<verdict> · <n> to strip · <m> checks clear": n counts the categories with something to
  // strip ("Nothing to strip" for none), m those without (left out for none; "1 check").
  static std::string fileCheckSummary(const PreflightReport& preflight,
                                      const std::optional<DocumentAudit>& audit);
  static bool fileCheckNeedsAttention(const PreflightReport& preflight, bool blocked);
  static UiColor fileCheckColor(const PreflightReport& preflight, bool blocked);
  // The row's badge; none for a precise, unsigned, unencrypted file without a block.
  static std::optional<std::string> fileCheckBadge(const PreflightReport& preflight, bool blocked);
  // Summary, badge and "Show file check details", joined by ". ".
  static std::string accessibilityLabel(const PreflightReport& preflight,
                                        const std::optional<DocumentAudit>& audit,
                                        bool blocked);
  // The badges of "What's in the file": seven always, then "Outcome" and "Risk" when they
  // apply.
  static std::vector<InventoryFact> fileInventoryFacts(const PreflightReport& preflight,
                                                       const std::optional<DocumentAudit>& audit);
  // "1 page", "<n> pages".
  static std::string pagesText(std::int64_t pages);
  // A chip's second line: "Will strip · <n>" or "Nothing found".
  static std::string chipValue(const CleanupCheck& check);
};

}  // namespace velkano
