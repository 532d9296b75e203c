#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "model/verification_record.h"
#include "ui/capsule_label.h"
#include "ui/details_toggle.h"

namespace velkano {

// The results group of the "Verification results" sheet: title and outcome badge, summary,
// the three figures, the hidden-OCR-layer note, the term rows and the "Details" block with
// every named check and every pixel check. It only shows; the actions go out through the
// callbacks.
class VerificationResults : public QGroupBox {
 public:
  struct Actions {
    std::function<void()> toggleDetails;
    std::function<void(bool)> hoverDetails;
    std::function<void(std::int64_t page)> jump;  // 0-based
  };

  VerificationResults(Actions actions, QWidget* parent = nullptr);
  // Shows a record; parts are rebuilt only when what they show changed.
  void display(const VerificationRecord& record,
               const std::map<std::string, std::string>& termLabels,
               bool detailsExpanded,
               bool detailsHovered);

  // A line under the summary saying which free name the output took instead of the chosen
  // one; hidden when empty.
  void setNameNote(const QString& note);
  QLabel* nameNote() const { return nameNote_; }

  DetailsToggle& detailsToggle() const { return *toggle_; }
  QWidget& details() const { return *details_; }

 private:
  void buildTerms(const VerificationRecord& record,
                  const std::map<std::string, std::string>& termLabels);
  void buildDetails(const VerificationRecord& record);
  QWidget* checkRow(const CheckResult& check,
                    const std::optional<std::int64_t>& page,
                    QWidget* parent);

  Actions actions_;
  CapsuleLabel* badge_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* nameNote_ = nullptr;
  std::array<QLabel*, 3> figureLabels_{};
  std::array<QLabel*, 3> figureValues_{};
  QLabel* note_ = nullptr;
  QWidget* terms_ = nullptr;
  DetailsToggle* toggle_ = nullptr;
  QWidget* details_ = nullptr;

  std::optional<VerificationRecord> shownRecord_;
  std::map<std::string, std::string> shownLabels_;
};

}  // namespace velkano
