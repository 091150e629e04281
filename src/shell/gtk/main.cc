// The process entry. The program takes no arguments; only builds made for
// testing look for "--automation", which WebKitWebDriver passes.
#include <string_view>

#include "shell/gtk/run.h"

int main(int argc, char** argv) {
  kestravon::ShellOptions options;
#ifdef KESTRAVON_ALLOW_AUTOMATION
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
#else
  (void)argc;
  (void)argv;
#endif
  kestravon::run(options);
  return 0;
}
