/*
 * Builds a row of checkable buttons in an exclusive button group, each with its place in `titles`
 * as its id. The group alone holds the choice: a click goes from it to `onChosen`, and
 * setSelected() and selected() work on it by the same index.
 */
#include "ui/segmented_picker.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace velkano {

SegmentedPicker::SegmentedPicker(const QString& label,
                                 const std::vector<QString>& titles,
                                 int width,
                                 QWidget* parent)
    : QWidget(parent) {
  setAccessibleName(label);
  setFixedWidth(width);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  for (std::size_t i = 0; i < titles.size(); ++i) {
    auto* segment = new QPushButton(titles[i], this);
    segment->setCheckable(true);
    segment->setFocusPolicy(Qt::NoFocus);
    segment->setAutoDefault(false);
    segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    segment->setAccessibleName(titles[i]);
    group_->addButton(segment, static_cast<int>(i));
    row->addWidget(segment);
  }
  // The callback is looked up at each click, so it may be set or replaced after construction, or
  // left empty.
  connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
    if (onChosen) {
      onChosen(index);
    }
  });
}

// An index without a button leaves the choice as it was.
void SegmentedPicker::setSelected(int index) {
  QSignalBlocker quiet(group_);
  if (QAbstractButton* segment = group_->button(index)) {
    segment->setChecked(true);
  }
}

// -1 while no segment is checked, as after construction.
int SegmentedPicker::selected() const {
  return group_->checkedId();
}

QAbstractButton* SegmentedPicker::button(int index) const {
  return group_->button(index);
}

}  // namespace velkano
