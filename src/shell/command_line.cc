/*
 * Reads the program's arguments into an action and an automation flag, and renders the version and
 * help texts from the package identity.
 */
#include "shell/command_line.h"

namespace kestravon {

CommandLine read_command_line(std::span<const std::string_view> args) {
  CommandLine line;
  for (std::string_view arg : args) {
    // Once help or version is chosen, later ones are ignored, so "--version --help" prints the
    // version.
    if (line.action == CommandLine::Action::kRun) {
      if (arg == "--help" || arg == "-h") line.action = CommandLine::Action::kHelp;
      if (arg == "--version" || arg == "-V") line.action = CommandLine::Action::kVersion;
    }
    // Checked on every argument, including those after an action has been chosen.
    if (arg == "--automation") line.automation = true;
  }
  return line;
}

std::string version_text(const config::PackageIdentity& id) {
  return std::string(id.product_name) + " " + std::string(id.version) + "\n";
}

std::string help_text(const config::PackageIdentity& id) {
  return "Usage: kestravon [--help | --version]\n" + std::string(id.description) +
         "\n"
         "\n"
         "Opens the " +
         std::string(id.product_name) +
         " window.\n"
         "\n"
         "  -h, --help     print this help and exit\n"
         "  -V, --version  print the version and exit\n";
}

}  // namespace kestravon
