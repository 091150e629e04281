// The native end of the page's binding: one message handler with reply, in
// an isolated script world, reached only through the relay in the top frame.
#include <new>
#include <nlohmann/json.hpp>

#include "shell/gtk/injected_scripts.h"
#include "shell/gtk/shell_parts.h"
#include "shell/page_facts.h"

namespace kestravon {
namespace {

void add_script(WebKitUserContentManager* ucm, const char* source, WebKitUserContentInjectedFrames frames,
                const char* world) {
  static const char* const kAllow[] = {"kestravon://app/*", nullptr};
  WebKitUserScript* script =
      world != nullptr
          ? webkit_user_script_new_for_world(source, frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, kAllow,
                                             nullptr)
          : webkit_user_script_new(source, frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kAllow, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

// The answer's value is made in the context the message came in (see
// OwedReply); never in a context of our own, which would cost a whole script
// engine per answer.
void reply_now(JSCContext* js, WebKitScriptMessageReply* reply, const BridgeAnswer& answer) {
  const std::string text = encode_answer(answer);
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(js, bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  JSCContext* js = jsc_value_get_context(value);
  if (!jsc_value_is_string(value)) {
    reply_now(js, reply, BridgeAnswer::reject("Malformed message to the shell: not text"));
    return TRUE;
  }
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  auto request = parse_bridge_request(std::string_view(text != nullptr ? text : "", size));
  g_bytes_unref(bytes);
  if (!request) {
    reply_now(js, reply, BridgeAnswer::reject(request.error()));
    return TRUE;
  }
  if (auto* invoke = std::get_if<InvokeRequest>(&*request)) {
    if (shell.handler == nullptr || shell.worker == nullptr) {
      reply_now(js, reply, BridgeAnswer::reject(command_not_found(invoke->cmd)));
      return TRUE;
    }
    // The command runs on the worker; its answer comes back on this thread.
    std::string cmd = invoke->cmd;
    shell.worker->submit([handler = shell.handler, call = std::move(*invoke)] { return answer_invoke(handler, call); },
                         [&shell, owed = owe_reply(shell, reply, value), cmd = std::move(cmd)](BridgeAnswer answer) {
                           // Encoding copies the answer once more; no exception may cross into GTK.
                           try {
                             finish_reply(shell, owed, answer);
                           } catch (const std::bad_alloc&) {
                             finish_reply(shell, owed, BridgeAnswer::reject(out_of_memory(cmd)));
                           }
                         });
    return TRUE;
  }
  if (auto* dialog = std::get_if<DialogRequest>(&*request)) {
    if (!shell.dialogs || !shell.context.granted("dialog.open")) {
      reply_now(js, reply, BridgeAnswer::reject("The dialog service is not available"));
      return TRUE;
    }
    open_dialog(shell, std::move(*dialog), owe_reply(shell, reply, value));
    return TRUE;
  }
  auto& open = std::get<OpenUrlRequest>(*request);
  if (!shell.opener || !shell.context.granted("opener.open-url")) {
    reply_now(js, reply, BridgeAnswer::reject("The opener service is not available"));
    return TRUE;
  }
  open_url(shell, std::move(open.url), owe_reply(shell, reply, value));
  return TRUE;
}

}  // namespace

OwedReply owe_reply(Shell& shell, WebKitScriptMessageReply* reply, JSCValue* message) {
  webkit_script_message_reply_ref(reply);
  return {reply, JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), shell.page_generation};
}

void finish_reply(Shell& shell, const OwedReply& owed, const BridgeAnswer& answer) {
  // Answered before anything is released: a throw leaves `owed` whole for the caller's second try.
  if (owed.generation == shell.page_generation) reply_now(owed.js, owed.reply, answer);
  webkit_script_message_reply_unref(owed.reply);
  g_object_unref(owed.js);
}

void install_bridge(Shell& shell, WebKitUserContentManager* ucm) {
  g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + scripts::kHandler).c_str(),
                   G_CALLBACK(on_message), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, scripts::kHandler, scripts::kWorld);
  add_script(ucm, scripts::kRelay, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, scripts::kWorld);
  add_script(ucm, scripts::page_binding(page_facts_json()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, nullptr);
  if (shell.opener && shell.opener->intercept_links) {
    add_script(ucm, scripts::kLinkInterception, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, scripts::kWorld);
  }
}

}  // namespace kestravon
