/*
 * Configures the shell with a link-intercepting opener, the dialog service and invoke_handler,
 * builds the application context through build_context_on_thread, then runs the shell; a failure
 * in either step goes to fatal with its message.
 */
#include "shell/gtk/run.h"

#include "commands/invoke_handler.h"
#include "shell/startup.h"
#include "shell/window_icon.h"

namespace kestravon {

void run(ShellOptions options) {
  ShellBuilder builder(options);
  builder.opener(OpenerService{.intercept_links = true}).dialogs(DialogService{}).command_handler(&invoke_handler);

  auto context = build_context_on_thread([] { return build_app_context(embedded_assets(), window_icon_rgba()); });
  if (!context) fatal("failed to create the application context: " + context.error());

  if (auto ran = builder.run(*std::move(context)); !ran) fatal("error while running the application: " + ran.error());
}

}  // namespace kestravon
