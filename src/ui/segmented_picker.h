#pragma once

#include <functional>
#include <vector>

#include <QButtonGroup>
#include <QString>
#include <QWidget>

namespace velkano {

// A row of exclusive checkable buttons, one per choice, at a fixed width; its label is not
// shown but is its accessible name. `onChosen` runs when the user picks another choice.
class SegmentedPicker : public QWidget {
 public:
  SegmentedPicker(const QString& label,
                  const std::vector<QString>& titles,
                  int width,
                  QWidget* parent = nullptr);

  std::function<void(int index)> onChosen;

  // Checks the choice without running `onChosen`.
  void setSelected(int index);
  int selected() const;
  QAbstractButton* button(int index) const;

 private:
  QButtonGroup* group_ = nullptr;
};

}  // namespace velkano
