// The desktop shell on GTK 3 + WebKitGTK: one window holding one web view that
// shows the embedded page, the command bridge, and the two built-in services
// (the system opener and native dialogs). Everything here runs on the GTK
// main thread except the program's commands, which run one at a time on the
// command worker (shell/command_worker.h).
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "shell/app_context.h"
#include "shell/bridge_request.h"

namespace kestravon {

struct OpenerService {
  bool intercept_links = true;  // the link-interception script in every page
};

struct DialogService {};

struct ShellOptions {
  // Let WebKitWebDriver drive the window (test builds only).
  bool automation = false;
};

// Collects what the shell is started with; run() opens the window and runs
// the event loop until the window is closed.
class ShellBuilder {
 public:
  explicit ShellBuilder(ShellOptions options = {}) : options_(options) {}

  ShellBuilder& opener(OpenerService service);
  ShellBuilder& dialogs(DialogService service);
  // The one handler of the program's commands. Without it no command is
  // handled and every call is rejected as not found.
  ShellBuilder& command_handler(CommandHandler handler);

  // Fails when the display cannot be opened or the page cannot be loaded.
  [[nodiscard]] std::expected<void, std::string> run(AppContext context) const;

 private:
  ShellOptions options_;
  std::optional<OpenerService> opener_;
  std::optional<DialogService> dialogs_;
  CommandHandler handler_ = nullptr;
};

}  // namespace kestravon
