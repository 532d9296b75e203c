#pragma once

#include <functional>

#include <QPushButton>
#include <QWidget>

namespace velkano {

// The small bar beside a text selection with "Search Ctrl+F" and "Redact Ctrl+R". Its
// buttons never take the keyboard focus. Hidden from construction.
class SelectionFloatingBar : public QWidget {
  Q_OBJECT

 public:
  explicit SelectionFloatingBar(QWidget* parent = nullptr);

  QPushButton* searchButton = nullptr;
  QPushButton* redactButton = nullptr;
  std::function<void()> onSearch;
  std::function<void()> onRedact;

  void searchTapped();
  void redactTapped();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPushButton* configureButton(const QString& title, void (SelectionFloatingBar::*action)());
};

}  // namespace velkano
