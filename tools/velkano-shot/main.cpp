/*
 * Matches the first argument against commands that registered themselves during static
 * initialisation, before main() reads the list. The match's result becomes the exit status. A
 * missing or unknown command prints the usage and exits 2.
 */
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>

#include "shot_command.h"

namespace velkano::shot {

namespace {

// The local static is built on first call, so commands in other source files can register whatever
// order their statics are initialised in.
std::vector<const ShotCommand*>& registry() {
  static std::vector<const ShotCommand*> commands;
  return commands;
}

void usage() {
  std::cerr << "usage: velkano-shot COMMAND ARGS...\n";
  for (const ShotCommand* command : shotCommands()) {
    std::cerr << "  " << command->name << ' ' << command->usage << "\n      " << command->help
              << '\n';
  }
}

}  // namespace

ShotCommand::ShotCommand(std::string commandName,
                         std::string commandUsage,
                         std::string commandHelp,
                         Run commandRun)
    : name(std::move(commandName)),
      usage(std::move(commandUsage)),
      help(std::move(commandHelp)),
      run(std::move(commandRun)) {
  // Stores the object's address, so a command must stay in place as long as the list is read.
  registry().push_back(this);
}

const std::vector<const ShotCommand*>& shotCommands() {
  return registry();
}

int fail(const std::string& message) {
  std::cerr << "velkano-shot: " << message << '\n';
  return 1;
}

}  // namespace velkano::shot

int main(int argc, char** argv) {
  using namespace velkano::shot;
  // Copied before QApplication removes the options it recognises from argv; a bare call also gets
  // its usage without a display.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    usage();
    return 2;
  }
  QApplication app(argc, argv);
  for (const ShotCommand* command : shotCommands()) {
    if (command->name == args.front()) {
      return command->run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
  }
  usage();
  return 2;
}
