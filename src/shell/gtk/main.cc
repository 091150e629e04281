// The process entry. "--help" and "--version" print and end without opening
// a window; only builds made for testing look for "--automation", which
// WebKitWebDriver passes. Everything else on the command line is ignored.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.h"
#include "shell/command_line.h"
#include "shell/gtk/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const kestravon::CommandLine line = kestravon::read_command_line(args);
  const kestravon::config::PackageIdentity& id = kestravon::config::package_identity();
  if (line.action != kestravon::CommandLine::Action::kRun) {
    const std::string text =
        line.action == kestravon::CommandLine::Action::kHelp ? kestravon::help_text(id) : kestravon::version_text(id);
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  kestravon::ShellOptions options;
#ifdef KESTRAVON_ALLOW_AUTOMATION
  options.automation = line.automation;
#endif
  kestravon::run(options);
  return 0;
}
