/*
 * Checks that read_command_line turns launcher arguments into one action plus a separate
 * automation flag, and that the version and help texts are built from the package identity.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestravon {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, ReadsHelpVersionAndAutomation) {
  struct Case {
    std::vector<std::string_view> args;
    Action action;
    bool automation;
  };
  // Arguments that match no flag exactly are expected to leave the action at kRun. Given both
  // --version and --help, version is expected to win. --automation only sets the flag and never
  // changes the action.
  const Case cases[] = {
      {{}, Action::kRun, false},
      {{"--help"}, Action::kHelp, false},
      {{"-h"}, Action::kHelp, false},
      {{"--version"}, Action::kVersion, false},
      {{"-V"}, Action::kVersion, false},
      {{"--version", "--help"}, Action::kVersion, false},
      {{"--automation"}, Action::kRun, true},
      {{"--automation", "--help"}, Action::kHelp, true},
      // What a launcher may add, and near misses, still open the window.
      {{"--help=1", "-help", "--Version", "%U", "/srv/fivem"}, Action::kRun, false},
  };
  for (const Case& c : cases) {
    std::string joined;
    // Joined arguments feed only the failure trace; the trailing space is harmless.
    for (auto a : c.args) joined += std::string(a) + " ";
    SCOPED_TRACE(joined);
    const CommandLine line = read_command_line(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.automation, c.automation);
  }
}

TEST(CommandLine, TextsNameTheProductAndItsVersion) {
  const config::PackageIdentity& id = config::package_identity();
  EXPECT_EQ(version_text(id), "Kestravon 2.2.3\n");
  const std::string help = help_text(id);
  // The help text must open with the usage line, followed by the product line.
  EXPECT_TRUE(help.starts_with("Usage: kestravon [--help | --version]\nKestravon - FiveM Script Update Manager\n"));
  EXPECT_NE(help.find("  -V, --version  print the version and exit\n"), std::string::npos);
  EXPECT_TRUE(help.ends_with("\n"));
}

}  // namespace
}  // namespace kestravon
