/*
 * Turns one JSON message from the page into a typed request, and a command's reply into the answer
 * text sent back. parse_bridge_request checks the size, the JSON form and the "op" field, then
 * reads that operation's own fields, with read_dialog validating the picker options. answer_invoke
 * calls the command handler and maps an unknown command, a rejection or exhausted memory to a
 * BridgeAnswer, which encode_answer flattens to a one-character flag followed by the text.
 */
#include "shell/bridge_request.h"

#include <new>
#include <nlohmann/json.hpp>

namespace kestravon {
namespace {

using nlohmann::json;

constexpr std::string_view kMalformed = "Malformed message to the shell: ";

std::unexpected<std::string> malformed(std::string_view why) {
  return std::unexpected(std::string(kMalformed) + std::string(why));
}

std::expected<DialogRequest, std::string> read_dialog(const json& message) {
  DialogRequest request;
  const auto it = message.find("options");
  // Missing or null options give the default request: a file picker with no title and no filters.
  if (it == message.end() || it->is_null()) return request;
  if (!it->is_object()) return malformed("dialog options must be an object");
  const json& options = *it;
  // Each option may be absent or null and then keeps its default; any other wrong type fails the
  // whole message.
  if (auto d = options.find("directory"); d != options.end() && !d->is_null()) {
    if (!d->is_boolean()) return malformed("dialog option directory must be a boolean");
    request.directory = d->get<bool>();
  }
  if (auto t = options.find("title"); t != options.end() && !t->is_null()) {
    if (!t->is_string()) return malformed("dialog option title must be a string");
    request.title = t->get<std::string>();
  }
  if (auto f = options.find("filters"); f != options.end() && !f->is_null()) {
    if (!f->is_array()) return malformed("dialog option filters must be an array");
    for (const json& entry : *f) {
      if (!entry.is_object()) return malformed("a dialog filter must be an object");
      auto name = entry.find("name");
      auto exts = entry.find("extensions");
      if (name == entry.end() || !name->is_string()) return malformed("a dialog filter needs a name");
      if (exts == entry.end() || !exts->is_array()) return malformed("a dialog filter needs extensions");
      // A filter's name may be empty and its extensions array may be empty; only each listed
      // extension must be non-empty, so "extensions":[""] fails.
      FileFilter filter{name->get<std::string>(), {}};
      for (const json& ext : *exts) {
        if (!ext.is_string() || ext.get_ref<const std::string&>().empty())
          return malformed("a dialog filter extension must be a non-empty string");
        filter.extensions.push_back(ext.get<std::string>());
      }
      request.filters.push_back(std::move(filter));
    }
  }
  return request;
}

}  // namespace

std::expected<BridgeRequest, std::string> parse_bridge_request(std::string_view text) {
  // Checked before parsing, so an oversized text is never parsed.
  if (text.size() > kMaxBridgeMessageBytes) return malformed("the message is larger than 64 MiB");
  // With exceptions off, invalid JSON yields a discarded value instead of throwing.
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return malformed("not JSON");
  if (!message.is_object()) return malformed("not an object");

  const auto op = message.find("op");
  if (op == message.end() || !op->is_string()) return malformed("no operation");
  const std::string& name = op->get_ref<const std::string&>();

  if (name == "invoke") {
    const auto cmd = message.find("cmd");
    if (cmd == message.end()) return malformed("missing command name");
    if (!cmd->is_string()) return malformed("the command name must be a string");
    InvokeRequest request;
    request.cmd = cmd->get<std::string>();
    auto args = message.find("args");
    // The args value is moved out of the local message, which is not used again; it is taken
    // whatever its JSON type, and an absent one becomes an empty object.
    request.payload = (args == message.end()) ? json::object() : std::move(*args);
    return request;
  }
  if (name == "dialog") {
    auto dialog = read_dialog(message);
    if (!dialog) return std::unexpected(dialog.error());
    return *std::move(dialog);
  }
  if (name == "open") {
    const auto url = message.find("url");
    if (url == message.end() || !url->is_string()) return malformed("the address must be a string");
    return OpenUrlRequest{url->get<std::string>()};
  }
  // For example {"op":"close"} is answered "Malformed message to the shell: unknown operation
  // close".
  return malformed("unknown operation " + name);
}

namespace {

BridgeAnswer answer_reply(std::optional<Reply> reply, const InvokeRequest& request) {
  // An empty reply means the handler does not know the command.
  if (!reply) return BridgeAnswer::reject(command_not_found(request.cmd));
  if (reply->resolved) return BridgeAnswer::resolve(std::move(reply->body));
  // A rejection carries its message as a JSON string; hand over the text itself.
  json body = json::parse(reply->body, nullptr, /*allow_exceptions=*/false);
  if (body.is_string()) return BridgeAnswer::reject(body.get<std::string>());
  // A body that is not a JSON string, or not JSON at all, is passed on as its raw text.
  return BridgeAnswer::reject(std::move(reply->body));
}

}  // namespace

BridgeAnswer answer_invoke(CommandHandler handler, const InvokeRequest& request) {
  // Memory may run out in the command or in taking its reply apart; either way
  // the call fails and the window stays.
  try {
    return answer_reply(handler(request.cmd, request.payload), request);
  } catch (const std::bad_alloc&) {
    return BridgeAnswer::reject(out_of_memory(request.cmd));
  }
}

std::string encode_answer(const BridgeAnswer& answer) {
  std::string out;
  out.reserve(answer.text.size() + 1);
  // A resolved reply "{}" becomes "1{}", and a rejection "boom" becomes "0boom".
  out += answer.resolved ? '1' : '0';
  out += answer.text;
  return out;
}

}  // namespace kestravon
