#pragma once

#include <filesystem>

namespace velkano {

// The folder holding the running executable (from /proc/self/exe); empty when unknown.
// Installed files are found relative to it, never via the working directory.
std::filesystem::path executableDirectory();

}  // namespace velkano
