#pragma once

#include <filesystem>
#include <string_view>

namespace velkano {

// The export worker process (velkano-export-worker): it reads one WorkerRequest from its
// standard input, runs it as velkano-dev export does (CombinedPipeline), and writes its
// progress, the files it placed and its result as lines (ExportWorkerProtocol) on its
// standard output. The application starts one for every export, preview and candidate
// re-check, so that a crash inside a library ends the worker and not the windows.
struct ExportWorker {
  static constexpr std::string_view fileName = "velkano-export-worker";

  // Exit statuses: the result line written, the error line written, no readable request.
  static constexpr int ranToEnd = 0;
  static constexpr int runThrew = 1;
  static constexpr int badRequest = 2;

  // The worker's main: the lines go to a copy of standard output, and standard output
  // itself to standard error, so that nothing a library prints can pass for a line.
  static int main();

  // Reads the request from `in` to its end and writes the lines to `out`.
  static int serve(int in, int out);

  // The worker beside the running executable (never searched for in PATH); empty when the
  // executable's folder is unknown.
  static std::filesystem::path besideExecutable();
};

}  // namespace velkano
