#pragma once

#include <QApplication>

namespace velkano::bench {

// The one QApplication of the benchmarks, offscreen unless the environment names a platform.
inline QApplication& application() {
  static int argc = 1;
  static char name[] = "velkano_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  static QApplication app(argc, argv);
  return app;
}

}  // namespace velkano::bench
