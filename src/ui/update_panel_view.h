#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QFrame>
#include <QPointer>
#include <QUrl>

#include "update/update_checker.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace velkano {

// The update card: the header with its close button and the body of one panel state, every
// action sent to the checker with the update that was shown. Every text is plain text (notes
// and messages come from the network). A progress report of the shown download changes only
// the figures; any other state builds the body anew.
class UpdatePanelView : public QFrame {
 public:
  static constexpr int cardWidth = 520;

  explicit UpdatePanelView(UpdateChecker& checker, QWidget* parent = nullptr);

  // Shows `panel`; also re-reads what the checker decides besides it (the Retry of a failed
  // check is disabled while a check the user started runs).
  void setPanel(const UpdatePanelState& panel);
  const std::optional<UpdatePanelState>& shown() const { return shown_; }
  // The state's default button ("Download", "Open Installer", "Close"); null when it has none.
  QPushButton* defaultButton() const { return defaultButton_; }

  // Opens a link's address; the desktop's browser unless a test replaces it.
  std::function<void(const QUrl&)> openLink;

  static QString percentText(double fraction);
  static QString bytesText(std::int64_t bytes);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild(const UpdatePanelState& panel);
  void updateFigures(const UpdatePanelState& panel);
  QWidget* buildBody(const UpdatePanelState& panel);
  QPushButton* button(const QString& title, bool prominent, std::function<void()> action);
  QPushButton* link(const QString& title, const QString& url);

  UpdateChecker& checker_;
  std::optional<UpdatePanelState> shown_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* body_ = nullptr;
  QPushButton* defaultButton_ = nullptr;
  QPushButton* retryCheck_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progressText_ = nullptr;
};

}  // namespace velkano
