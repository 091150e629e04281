// The shell's two built-in services: native pickers and the system opener.
// Both answer asynchronously, from the main loop.
#include <nlohmann/json.hpp>

#include "shell/gtk/shell_parts.h"
#include "shell/url_rules.h"

namespace kestravon {
namespace {

// One per pending dialog or launch, allocated when it starts and deleted by its completion
// callback right after finish_reply has released the owed reply.
struct PendingReply {
  Shell* shell;
  OwedReply owed;
};

// "zip" -> "*.[zZ][iI][pP]": GTK's patterns are case-sensitive.
std::string any_case_pattern(const std::string& extension) {
  // Letters become a two-case bracket and glob characters a bracket of their own so they match
  // only themselves; anything else, including non-ASCII bytes, is copied. Example: "tar.gz" gives
  // "*.[tT][aA][rR].[gG][zZ]".
  std::string pattern = "*.";
  for (char c : extension) {
    const char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
    if (lower != upper) {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// Anything but accept, or accept without a local file name, resolves with null; a chosen path
// resolves with that path as a JSON string. The reference from gtk_file_chooser_native_new is
// dropped last.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  BridgeAnswer answer = BridgeAnswer::resolve("null");
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      answer = BridgeAnswer::resolve(nlohmann::json(std::string(path)).dump(-1, ' ', false,
                                                                            nlohmann::json::error_handler_t::replace));
      g_free(path);
    }
  }
  finish_reply(*pending->shell, pending->owed, answer);
  delete pending;
  g_object_unref(dialog);
}

void on_url_opened(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  GError* error = nullptr;
  BridgeAnswer answer = BridgeAnswer::resolve("null");
  // Success resolves with null, which the page binding's opener turns into undefined; a failure
  // rejects with GIO's message.
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    answer = BridgeAnswer::reject(std::string("Failed to open the address: ") +
                                  (error != nullptr ? error->message : "unknown error"));
    g_clear_error(&error);
  }
  finish_reply(*pending->shell, pending->owed, answer);
  delete pending;
}

}  // namespace

void open_dialog(Shell& shell, DialogRequest request, OwedReply owed) {
  const GtkFileChooserAction action =
      request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = request.title.value_or(request.directory ? "Select Folder" : "Open File");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), GTK_WINDOW(shell.window), action, request.directory ? "_Select" : "_Open", "_Cancel");
  // One selection only; the filters are added for file picking and skipped when picking a folder.
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  if (!request.directory) {
    for (const FileFilter& f : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, f.name.c_str());
      for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the filter
    }
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The owed reply is copied into the heap record, which on_dialog_response finishes and frees
  // when the dialog answers.
  auto* pending = new PendingReply{&shell, owed};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void open_url(Shell& shell, std::string url, OwedReply owed) {
  // A refused address is answered at once and nothing is launched.
  if (!opener_allows(shell.context.opener_url_patterns, url)) {
    finish_reply(shell, owed, BridgeAnswer::reject(opener_refusal(url)));
    return;
  }
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, on_url_opened,
                                          new PendingReply{&shell, owed});
}

}  // namespace kestravon
