// The Velkano application: main windows on the one application state.
#include <QApplication>

#include "ui/velkano_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  velkano::VelkanoApp::configureProcess();
  velkano::DesktopPorts ports;
  velkano::VelkanoApp app(ports.services());
  app.newWindow();
  QApplication::exec();
  return 0;
}
