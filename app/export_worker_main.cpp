// velkano-export-worker: one export run of the application, in a process of its own (see
// ExportWorker).

#include "state/export_worker.h"

int main() {
  return velkano::ExportWorker::main();
}
