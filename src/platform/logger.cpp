/*
 * Writes each log line and its newline to stderr in one fwrite, then flushes.
 */
#include "platform/logger.h"

#include <cstdio>

namespace velkano {

void StderrLogger::log(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace velkano
