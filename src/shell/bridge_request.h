// The messages the page's binding sends to the shell, and the answers it
// gets. A message is one JSON object with an "op":
//   {"op":"invoke","cmd":NAME,"args":{...}}     a program command
//   {"op":"dialog","options":{...}}              a native file or folder picker
//   {"op":"open","url":TEXT}                     the system opener
// Every answer is text: "1" followed by the reply's JSON text when the call
// resolves, "0" followed by the plain message when it is rejected.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/invoke_handler.h"

namespace kestravon {

// Larger messages are refused unread.
inline constexpr std::size_t kMaxBridgeMessageBytes = 64u << 20;

struct InvokeRequest {
  std::string cmd;
  Payload payload;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "zip"
};

struct DialogRequest {
  bool directory = false;
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
};

struct OpenUrlRequest {
  std::string url;
};

using BridgeRequest = std::variant<InvokeRequest, DialogRequest, OpenUrlRequest>;

// Reads one message; the error is the rejection text for a malformed one.
[[nodiscard]] std::expected<BridgeRequest, std::string> parse_bridge_request(std::string_view text);

struct BridgeAnswer {
  bool resolved = false;
  std::string text;  // resolved: JSON text; rejected: the message

  static BridgeAnswer resolve(std::string json) { return {true, std::move(json)}; }
  static BridgeAnswer reject(std::string message) { return {false, std::move(message)}; }
};

// The program's one command handler (invoke_handler in the program).
using CommandHandler = std::optional<Reply> (*)(std::string_view command, const Payload& payload);

// Runs a command through `handler`; a name it does not handle is rejected
// with "Command NAME not found", and running out of memory anywhere on the way
// with "Command NAME failed: Cannot allocate memory".
BridgeAnswer answer_invoke(CommandHandler handler, const InvokeRequest& request);

// The answer as the text handed back to the binding.
std::string encode_answer(const BridgeAnswer& answer);

}  // namespace kestravon
