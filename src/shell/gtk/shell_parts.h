// The shell's internal state shared by its parts (window, bridge, drag and
// drop). Not for use outside src/shell/gtk.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/bridge_request.h"
#include "shell/command_worker.h"
#include "shell/gtk/shell.h"

namespace kestravon {

struct DragState {
  bool inside = false;          // between the first motion and leave/drop
  bool drop_pending = false;    // data requested for a drop
  bool enter_pending = false;   // data requested for the enter event
  guint leave_source = 0;       // deferred leave (GTK sends leave before drop)
  int x = 0, y = 0;
};

struct Shell {
  AppContext context;
  ShellOptions options;
  std::optional<OpenerService> opener;
  std::optional<DialogService> dialogs;
  CommandHandler handler = nullptr;
  std::unique_ptr<CommandWorker> worker;  // runs every command; answers arrive on the main loop

  GtkWidget* window = nullptr;
  WebKitWebContext* web_context = nullptr;
  WebKitWebView* view = nullptr;
  GDBusConnection* session_bus = nullptr;  // for notifications; opened on first use
  bool view_handed_to_automation = false;
  // Grows with every page load; an answer that arrives for an older page is dropped.
  std::uint64_t page_generation = 0;
  DragState drag;
};

// The bridge: registers the message handler and the scripts with `ucm`.
void install_bridge(Shell& shell, WebKitUserContentManager* ucm);
// Drag and drop of files onto the web view, delivered to the page.
void install_drag_drop(Shell& shell);
// The page's notifications, for the application's origin only, through the
// desktop's notification service.
void install_notifications(Shell& shell);

// A reply the shell still owes the page, held with the script context of the
// message it answers: WebKit reads the answer's value from that context (the
// one it keeps for messages), and a value made in any other script engine
// brings the program down once the answers add up to a few MiB.
struct OwedReply {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* js = nullptr;
  std::uint64_t generation = 0;  // of the page that sent the message
};

// Holds `reply` and the context of `message` for an answer given later.
OwedReply owe_reply(Shell& shell, WebKitScriptMessageReply* reply, JSCValue* message);

// Native services behind the bridge; each answers `owed` exactly once.
void open_dialog(Shell& shell, DialogRequest request, OwedReply owed);
void open_url(Shell& shell, std::string url, OwedReply owed);

// Answers `owed` with `answer` (as the binding's text) unless the page it
// came from is gone; releases what it holds either way.
void finish_reply(Shell& shell, const OwedReply& owed, const BridgeAnswer& answer);

}  // namespace kestravon
