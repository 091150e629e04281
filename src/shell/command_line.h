// The program's command line. It opens the window with no arguments; "--help"
// and "--version" print and end at once, without a display. Builds made for
// testing also take "--automation" (what WebKitWebDriver passes). Anything
// else is left alone, as a desktop launcher may add arguments of its own.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "config/app_config.h"

namespace kestravon {

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion };
  Action action = Action::kRun;
  bool automation = false;  // only honoured by test builds
};

// The first of "--help" and "--version" wins; "-h" and "-V" say the same.
CommandLine read_command_line(std::span<const std::string_view> args);

// "Kestravon 2.2.3\n"
std::string version_text(const config::PackageIdentity& id);
// The usage, the description and the options, each line ending in "\n".
std::string help_text(const config::PackageIdentity& id);

}  // namespace kestravon
