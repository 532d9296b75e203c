#pragma once

#include <string>
#include <system_error>
#include <thread>

namespace velkano {

// For a library that writes its output only to a file it opens by name and whose own writes
// and close are not all checked (qpdf ignores a failed final flush): the library gets the
// name of a pipe, and a thread copies what arrives into a descriptor of ours with every
// write checked. The first failure is kept; the copy goes on reading (and drops the bytes)
// so the library never blocks on a full pipe.
class PipedFileSink {
 public:
  // Starts copying into `destination` (not owned); invalid when the pipe cannot be made.
  explicit PipedFileSink(int destination);
  ~PipedFileSink();
  PipedFileSink(const PipedFileSink&) = delete;
  PipedFileSink& operator=(const PipedFileSink&) = delete;

  bool valid() const { return writeEnd_ >= 0; }
  // A name under /proc/self/fd that opens the pipe for writing.
  std::string path() const;

  // Closes our end of the pipe and waits for the copy to end, which it does once the library
  // has closed its own handle. Answers the first error of the copy (none when all arrived).
  std::error_code finish();

 private:
  void copy();

  int readEnd_ = -1;
  int writeEnd_ = -1;
  int destination_ = -1;
  std::error_code error_;
  std::thread copier_;
};

}  // namespace velkano
