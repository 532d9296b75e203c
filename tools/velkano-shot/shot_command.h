#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velkano::shot {

// One subcommand of velkano-shot, the window screenshot program. Each command file registers
// its commands with a static ShotCommand object; main() makes the QApplication and dispatches
// on the first argument. `run` gets the arguments after the command name and answers the exit
// status (errors go to stderr with status 1).
struct ShotCommand {
  using Run = std::function<int(const std::vector<std::string>& args)>;
  ShotCommand(std::string name, std::string usage, std::string help, Run run);

  std::string name;
  std::string usage;
  std::string help;
  Run run;
};

const std::vector<const ShotCommand*>& shotCommands();

// Prints "velkano-shot: <message>" to stderr and answers 1.
int fail(const std::string& message);

}  // namespace velkano::shot
