/*
 * Builds the rows of the region list and keeps them matched to the store. RegionsList::refresh()
 * sorts the selections, reuses the row widget of an id it already knows, makes rows for new ids
 * and drops those whose region is gone, then passes each shown row its selection. Clicks go the
 * other way: a row writes to the store or to the shared view state, and what it shows changes when
 * refresh() next runs. Rows refer to the list's own copy of the context, so they cannot be used
 * once the list is gone.
 */
#include "ui/regions_list.h"

#include <utility>

#include <QHBoxLayout>

#include "canvas/region_pdf_controller.h"
#include "platform/number_text.h"
#include "state/app_state.h"
#include "ui/regions_list_values.h"
#include "ui/ui_style.h"

namespace velkano {

namespace {

QString text(const std::string& s) {
  return QString::fromStdString(s);
}

QFont boldCaption() {
  QFont font = UiStyle::font(TextStyle::caption);
  font.setBold(true);
  return font;
}

}  // namespace

// The labels start empty and pageIndex_ is 0, so refresh() must run before the row is of use;
// RegionsList::refresh() calls it right after making a row.
RegionRow::RegionRow(WorkspaceContext& context, const UUID& id, QWidget* parent)
    : PanelRow(parent), context_(context), id_(id) {
  setObjectName("regionRow");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(5, 5, 5, 5);
  row->setSpacing(6);
  check_ = PanelControls::checkBox(false, this);
  body_ = new PanelButton(this);
  body_->setCursor(Qt::ArrowCursor);
  auto* label = new QHBoxLayout(body_);
  label->setContentsMargins(0, 0, 0, 0);
  label->setSpacing(6);
  page_ = PanelControls::passiveLabel(UiStyle::label("", TextStyle::caption));
  page_->setFont(boldCaption());
  page_->setFixedWidth(26);
  shapeIcon_ = PanelControls::passiveLabel(new QLabel);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  shape_ = PanelControls::passiveLabel(UiStyle::label("", TextStyle::caption));
  coordinates_ =
      PanelControls::passiveLabel(UiStyle::label("", TextStyle::caption2, UiColor::secondary));
  coordinates_->setWordWrap(true);
  texts->addWidget(shape_);
  texts->addWidget(coordinates_);
  label->addWidget(page_);
  label->addWidget(shapeIcon_);
  label->addLayout(texts);
  label->addStretch(1);
  trash_ = PanelControls::flatButton("", "trash", this);
  trash_->setToolTip("Delete region");
  row->addWidget(check_);
  row->addWidget(body_, 1);
  row->addWidget(trash_);

  // clicked() comes from the user alone. toggled() would also fire for the setChecked() in
  // refresh() and write the value just read back into the store.
  QObject::connect(check_, &QCheckBox::clicked, this,
                   [this](bool checked) { context_.store.setIncluded(checked, id_); });
  // pageIndex_ is read at the click, not captured when the row is built, so a region that has
  // changed page opens the one from the latest refresh().
  QObject::connect(body_, &QAbstractButton::clicked, this, [this] {
    context_.view.focusedSelectionID = id_;
    context_.view.currentPage = pageIndex_;
    context_.controller.goToPage(pageIndex_);
    context_.viewChanged();
  });
  // Nothing is deleted here: the id is only noted in the view state as awaiting deletion.
  QObject::connect(trash_, &QToolButton::clicked, this, [this] {
    context_.view.pendingDeleteSelectionID = id_;
    context_.viewChanged();
  });
  onHover = [this](bool inside) {
    PanelControls::trackHover(context_.view.hoveredSelectionID, id_, inside);
    context_.viewChanged();
  };
}

// Safe to repeat: everything shown is set again from the selection and the view state, apart from
// the two icons, which are drawn again only when their symbol changes.
void RegionRow::refresh(const RegionSelection& selection) {
  const WorkspaceViewState& view = context_.view;
  const bool preview = context_.state.regionPreviewURL().has_value();
  pageIndex_ = selection.pageIndex;
  check_->setChecked(selection.included);
  // The marks shown in a preview are those it was made from: they are not edited under it.
  check_->setEnabled(!preview);
  // Page indexes count from 0 and the texts from 1, so index 4 reads "Show page 5".
  body_->setToolTip(text("Show page " + NumberText::integer(selection.pageIndex + 1)));
  page_->setText(text(RegionsListValues::pageLabel(selection.pageIndex)));
  const std::string_view symbol = RegionsListValues::shapeSymbol(selection.shape);
  // The "symbol" property remembers which picture is drawn. It is unset on a new label and reads
  // as an empty string, so the first refresh draws the icon.
  if (shapeIcon_->property("symbol").toString().toStdString() != symbol) {
    shapeIcon_->setPixmap(PanelControls::tintedSymbol(symbol, 14, UiColor::secondary));
    shapeIcon_->setProperty("symbol", QString::fromUtf8(symbol.data(), symbol.size()));
  }
  shape_->setText(text(RegionsListValues::shapeName(selection.shape)));
  coordinates_->setText(text(RegionsListValues::rowCoordinates(selection)));
  const bool hovered = view.hoveredSelectionID == id_;
  const char* trash = hovered ? "trash.fill" : "trash";
  if (trash_->property("symbol").toString() != trash) {
    trash_->setIcon(
        PanelControls::tintedSymbol(trash, 32, hovered ? UiColor::primary : UiColor::secondary));
    trash_->setProperty("symbol", trash);
  }
  trash_->setEnabled(!preview);
  // The fill marks the focused region, while hovering only changes the trash icon. The unfocused
  // colour has to be set too, or a row would keep its tint after losing focus.
  setFill(view.focusedSelectionID == id_ ? PanelControls::tint(0.08)
                                         : palette().color(QPalette::Window));
  PanelControls::setOpacity(*this, RegionsListValues::rowOpacity(selection.included));
}

RegionsList::RegionsList(WorkspaceContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("regionsList");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  QLabel* title = UiStyle::label("Regions", TextStyle::caption, UiColor::primary, this);
  title->setFont(boldCaption());
  count_ = UiStyle::label("", TextStyle::caption2, UiColor::secondary, this);
  count_->setObjectName("regionCount");
  header->addWidget(title, 0, Qt::AlignBaseline);
  header->addWidget(count_, 0, Qt::AlignBaseline);
  header->addStretch(1);
  QLabel* note = UiStyle::label(
      "Checking a region includes it in export. Unchecked regions keep a gray dashed outline on "
      "the canvas and are skipped by export.",
      TextStyle::caption2, UiColor::secondary, this);
  note->setWordWrap(true);
  empty_ = UiStyle::label("Draw a rectangle or polygon on the canvas.", TextStyle::caption,
                          UiColor::secondary, this);
  empty_->setContentsMargins(0, 4, 0, 4);
  list_ = new QWidget(this);
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(5);
  column->addLayout(header);
  column->addWidget(note);
  column->addWidget(empty_);
  column->addWidget(list_);
  // Comes last because refresh() uses the count label, the empty note and the list layout made
  // above.
  refresh();
}

RegionRow* RegionsList::row(const UUID& id) const {
  auto found = rows_.find(id);
  return found == rows_.end() ? nullptr : found->second;
}

// Rows move from rows_ to `kept` as their ids turn up, so whatever is left in rows_ after the loop
// belongs to regions that are gone. With rows A and B and selections B and C, B is reused, C is
// made and A is removed.
void RegionsList::refresh() {
  const std::vector<RegionSelection>& selections = context_.store.selections();
  count_->setText(text(RegionsListValues::headerCount(selections)));
  empty_->setVisible(selections.empty());
  std::map<UUID, RegionRow*> kept;
  order_.clear();
  for (const RegionSelection& selection : RegionsListValues::regionOrder(selections)) {
    // The first occurrence has already moved its row out of rows_, so without this test a repeat
    // would find none there and make a second widget for the same id.
    if (kept.contains(selection.id)) {
      continue;  // a repeated id is shown once
    }
    RegionRow* row = this->row(selection.id);
    if (row) {
      rows_.erase(selection.id);
    } else {
      row = new RegionRow(context_, selection.id, list_);
    }
    // A child widget added to a parent that is already visible stays hidden until it is shown.
    row->show();
    row->refresh(selection);
    kept[selection.id] = row;
    order_.push_back(row);
  }
  // The row leaves shownRows_ before arrange() reads that list, so no pointer to a dying widget
  // remains in it. Deletion waits for the event loop because this refresh may have been set off by
  // a signal of the row itself; hiding it makes it vanish at once.
  for (auto& [id, row] : rows_) {
    std::erase(shownRows_, row);
    listLayout_->removeWidget(row);
    row->hide();
    row->deleteLater();
  }
  rows_ = std::move(kept);
  PanelControls::arrange(*listLayout_, shownRows_,
                         std::vector<QWidget*>(order_.begin(), order_.end()));
  list_->setVisible(!rows_.empty());
}

}  // namespace velkano
