#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velkano::dev {

// One subcommand of velkano-dev. Each command file registers its commands with a static
// DevCommand object; main() dispatches on the first argument.
//   static const DevCommand info{"info", "FILE", "page count, encryption, ...", runInfo};
// `run` gets the arguments after the command name and answers the exit status (errors go to
// stderr with status 1).
struct DevCommand {
  using Run = std::function<int(const std::vector<std::string>& args)>;
  DevCommand(std::string name, std::string usage, std::string help, Run run);

  std::string name;
  std::string usage;
  std::string help;
  Run run;
};

const std::vector<const DevCommand*>& devCommands();

// Prints "velkano-dev: <message>" to stderr and answers 1.
int fail(const std::string& message);

}  // namespace velkano::dev
