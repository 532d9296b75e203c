/*
 * Builds one main window with its menus and update overlay and keeps them in step with the app.
 * State changes reach refresh() through a StateRefresh on the app's queue; update news comes
 * through scheduleUpdateRefresh(), which folds a burst of calls into one queued refreshUpdate().
 * The first show starts the update checker's launch check, and its handle is cancelled on an
 * accepted close and again in the destructor.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>

#include "ui/update_overlay.h"
#include "ui/velkano_app.h"

namespace velkano {

namespace {

// Runs an edit slot (cut, copy, paste, selectAll) of the focused text field, if it has one.
void editFocused(const char* slot) {
  QWidget* focused = QApplication::focusWidget();
  // The lookup wants the full signature and the call the bare name: for "cut" it searches "cut()"
  // and then invokes "cut". A focused widget without such a slot is left alone.
  if (focused && focused->metaObject()->indexOfSlot(QByteArray(slot) + "()") >= 0) {
    QMetaObject::invokeMethod(focused, slot);
  }
}

}  // namespace

MainWindow::MainWindow(VelkanoApp& app) : app_(app) {
  // An accepted close deletes the window, so it must be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Velkano");
  // Also asked while the window's widgets are taken down (they hide then): only the address
  // of this window is compared, none of its members read.
  root_ = new DirectRootView(
      app_.state(), [&app = app_, this] { return app.servingWindow() == this; }, this);
  setCentralWidget(root_);
  resize(defaultWidth, defaultHeight);
  updateOverlay_ = new UpdateOverlay(*this, app_.updateChecker());
  buildMenus();
  // Its callback uses commands_, which buildMenus() has just made.
  refresh_ = std::make_unique<StateRefresh>(app_.state(), app_.queue(), [this] { refresh(); });
  // Touches both the overlay and the update item, so both must exist by now.
  refreshUpdate();
}

// The flag goes down first, so an update refresh still in the queue does nothing. The queued task
// holds its own share of the flag and can read it after the window is gone.
MainWindow::~MainWindow() {
  *alive_ = false;
  launch_.cancel();
  refresh_.reset();
  app_.windowGone(this);
}

void MainWindow::scheduleUpdateRefresh() {
  // Three calls before the queue runs post one task; the second and third return here.
  if (*updatePending_) {
    return;
  }
  *updatePending_ = true;
  app_.queue().post([this, alive = alive_, pending = updatePending_] {
    if (*alive) {
      *pending = false;
      // The pending mark is already cleared, so a request made during this refresh posts another
      // one instead of being lost.
      refreshUpdate();
    }
  });
}

void MainWindow::refreshUpdate() {
  UpdateChecker& checker = app_.updateChecker();
  updateOverlay_->refresh();
  updateItem_->setText(QString::fromStdString(checker.menuTitle()));
  updateItem_->setEnabled(!checker.isMenuItemDisabled());
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window can be shown again after being hidden; the flag keeps the launch check to one per
  // window.
  if (!launched_) {
    launched_ = true;
    launch_ = app_.updateChecker().start();
  }
}

void MainWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu("File");
  QAction* import = file->addAction("Import PDF…");
  import->setObjectName("importPDF");
  import->setShortcut(QKeySequence::Open);
  connect(import, &QAction::triggered, this, [this] { app_.state().openDocument(); });
  file->addSeparator();
  QAction* newWindow = file->addAction("New Window");
  newWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  connect(newWindow, &QAction::triggered, this, [this] { app_.newWindow(); });
  QAction* closeWindow = file->addAction("Close Window");
  closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  connect(closeWindow, &QAction::triggered, this, [this] { close(); });
  file->addSeparator();
  QAction* quit = file->addAction("Quit");
  quit->setObjectName("quit");
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(quit, &QAction::triggered, this, [this] { app_.requestQuit(); });

  QMenu* edit = menuBar()->addMenu("Edit");
  struct EditItem {
    const char* title;
    QKeySequence::StandardKey key;
    const char* slot;
  };
  for (const EditItem& item :
       {EditItem{"Cut", QKeySequence::Cut, "cut"}, EditItem{"Copy", QKeySequence::Copy, "copy"},
        EditItem{"Paste", QKeySequence::Paste, "paste"},
        EditItem{"Select All", QKeySequence::SelectAll, "selectAll"}}) {
    QAction* action = edit->addAction(item.title);
    action->setShortcut(item.key);
    // Inside a text field the field's own shortcut wins; the menu item serves the pointer.
    action->setShortcutContext(Qt::WidgetShortcut);
    // The lambda takes the pointer to the string literal, which outlives the loop; a reference to
    // item would dangle.
    const char* slot = item.slot;
    connect(action, &QAction::triggered, this, [slot] { editFocused(slot); });
  }
  commands_ = std::make_unique<SelectionCommands>(app_.state(), *edit);
  edit->addSeparator();
  QAction* settings = edit->addAction("Settings…");
  settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  connect(settings, &QAction::triggered, this, [this] { app_.showSettings(); });

  QMenu* help = menuBar()->addMenu("Help");
  QAction* about = help->addAction("About Velkano");
  connect(about, &QAction::triggered, this, [this] { app_.showAbout(this); });
  // The update item: its title and state come from the checker (a version holds no "&").
  updateItem_ = help->addAction(QString::fromStdString(app_.updateChecker().menuTitle()));
  updateItem_->setObjectName("checkForUpdates");
  connect(updateItem_, &QAction::triggered, this,
          [this] { app_.updateChecker().checkForUpdatesCommand(); });
}

void MainWindow::refresh() {
  content().refresh();
  commands_->refresh();
}

bool MainWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    app_.windowActivated(this);
  }
  return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A refused close changes nothing here: the window stays and its launch check goes on.
  if (!app_.windowMayClose(this)) {
    event->ignore();
    return;
  }
  // Deletion follows only later from the event loop, so the check is cancelled now rather than
  // left to the destructor.
  launch_.cancel();
  event->accept();
}

}  // namespace velkano
