/*
 * Runs the command named by the first argument. Each static DevCommand enters itself in a shared
 * registry as it is constructed, and main passes the remaining arguments to the match and returns
 * its status. A missing or unknown name prints the command list and answers 1.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "dev_command.h"

namespace velkano::dev {

namespace {
std::vector<const DevCommand*>& registry() {
  // Built on first use, so commands in other files can register whatever order static objects are
  // initialised in.
  static std::vector<const DevCommand*> commands;
  return commands;
}
}  // namespace

DevCommand::DevCommand(std::string n, std::string u, std::string h, Run r)
    : name(std::move(n)), usage(std::move(u)), help(std::move(h)), run(std::move(r)) {
  // Stores the address, so a command must live as long as the program.
  registry().push_back(this);
}

const std::vector<const DevCommand*>& devCommands() {
  return registry();
}

int fail(const std::string& message) {
  std::fprintf(stderr, "velkano-dev: %s\n", message.c_str());
  return 1;
}

}  // namespace velkano::dev

namespace {

void usage() {
  std::vector<const velkano::dev::DevCommand*> commands = velkano::dev::devCommands();
  std::sort(commands.begin(), commands.end(), [](auto* a, auto* b) { return a->name < b->name; });
  std::fputs("usage: velkano-dev COMMAND ARGS...\n\ncommands:\n", stderr);
  for (const auto* c : commands) {
    std::fprintf(stderr, "  %s %s\n      %s\n", c->name.c_str(), c->usage.c_str(), c->help.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 1;
  }
  std::string name = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const auto* c : velkano::dev::devCommands()) {
    if (c->name == name) {
      try {
        return c->run(args);
      } catch (const std::exception& e) {
        return velkano::dev::fail(e.what());
      }
    }
  }
  usage();
  return 1;
}
