/*
 * Asks the shell, through std::system, whether the name resolves as a command, with all output
 * discarded; an exit status of zero means it was found.
 */
#include "support/tools.h"

#include <cstdlib>
#include <string>

namespace kestravon::test {

::testing::AssertionResult tool_installed(std::string_view name) {
  const std::string command = "command -v '" + std::string(name) + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << name << " is not installed; scripts/bootstrap installs it";
}

}  // namespace kestravon::test
