#pragma once

// The independent readers and tools the tests check results with: poppler (pdftotext,
// pdftoppm), the qpdf command-line tool, and our own velkano-dev.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velkano::testing {

// `text` quoted for /bin/sh.
std::string shellQuoted(std::string_view text);

struct CommandResult {
  int exitStatus = -1;  // the exit status; -1 when the command could not run or was killed
  std::string output;   // what it wrote to stdout (append " 2>&1" to the command for stderr)
};
CommandResult runCommand(const std::string& command);

// A command started in the background through /bin/sh with "exec", so that `pid` is the
// command's own process (a signal sent to it reaches the program, not a shell); its
// standard input is /dev/null. pid -1 when it could not start.
struct StartedCommand {
  int pid = -1;
};
StartedCommand startCommand(const std::string& command);

// How a started command ended, or where it stands.
struct CommandEnd {
  int exitStatus = -1;   // when it exited
  int signal = 0;        // the signal that ended it
  bool stopped = false;  // stopped (only from waitForStop)
};
// Waits until the command ends.
CommandEnd waitForEnd(const StartedCommand& command);
// Waits until the command stops itself (SIGSTOP) or ends, whichever comes first.
CommandEnd waitForStop(const StartedCommand& command);

// Whether a program is on PATH.
bool haveProgram(const std::string& name);

// <build>/tools/velkano-dev, seen from a test executable in <build>/tests.
std::filesystem::path velkanoDevPath();
// <build>/app/velkano-export-worker, beside the application, seen the same way.
std::filesystem::path exportWorkerPath();

// pdftotext of the whole file, or of one 0-based page; "" on failure.
std::string popplerText(const std::filesystem::path& pdf);
std::string popplerPageText(const std::filesystem::path& pdf, int pageIndex);
// The same in content-stream order ("pdftotext -raw"), which keeps a hyphen at a line end.
std::string popplerRawPageText(const std::filesystem::path& pdf, int pageIndex);

// mutool's text of the whole file ("mutool draw -F txt"); "" on failure or without mutool.
std::string mutoolText(const std::filesystem::path& pdf);
// The same of one 0-based page.
std::string mutoolPageText(const std::filesystem::path& pdf, int pageIndex);
// The file written out by qpdf with every stream decompressed and no object streams
// ("qpdf --qdf --object-streams=disable"); "" on failure.
std::string qpdfDecompressed(const std::filesystem::path& pdf);
// Whether `bytes` hold `text` in any form a PDF can write it: literal, hexadecimal (either
// case), UTF-16BE, or a name with every byte as "#xx".
bool holdsInAnyForm(std::string_view bytes, std::string_view text);

// An 8-bit gray render, row 0 at the top.
struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  bool valid() const { return width > 0 && height > 0; }
  std::uint8_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// `pdftoppm -gray` of a 0-based page at `dpi`, optionally without anti-aliasing; an invalid
// image when poppler fails.
GrayImage popplerGray(const std::filesystem::path& pdf,
                      int pageIndex,
                      int dpi,
                      bool antialias = true);
// `mutool draw -c gray` of a 0-based page at `dpi`; an invalid image when MuPDF fails or is
// not installed.
GrayImage mutoolGray(const std::filesystem::path& pdf, int pageIndex, int dpi);

// What poppler (pdftoppm) and MuPDF (mutool draw) say on stderr about the fonts of a file
// while drawing every page: the lines naming a font that cannot be found ("Unknown font
// tag", "No font in show", "unknown font", "cannot find font", ...), joined; "" when they
// draw it without such a complaint.
std::string fontComplaints(const std::filesystem::path& pdf);

}  // namespace velkano::testing
