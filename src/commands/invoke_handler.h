// The native end of the command bridge: the program's one command handler.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/compact_writer.h"

namespace kestravon {

// The argument payload of an invocation: the parsed JSON value the page sent,
// or raw bytes (which every command that takes arguments refuses). Move the
// parsed value in rather than copying it: nlohmann copies recursively, and a
// payload may be nested arbitrarily deep.
struct RawBytes {
  std::vector<std::uint8_t> bytes;
};
using Payload = std::variant<nlohmann::json, RawBytes>;

// How a handled call is answered. resolved: body is the reply text (compact
// JSON: a record, null, a bare number or a JSON string). Rejected: body is the
// rejection value as JSON text, always one JSON string holding the message.
struct Reply {
  bool resolved = false;
  std::string body;
};

// Runs one command to completion on the calling thread. nullopt when the name
// is none of the program's 19 commands (matched byte for byte over the whole
// name); the shell then rejects the call with "Command NAME not found".
// Arguments are taken in the command's order and the first that fails is the
// answer, its operation not called. Never throws.
std::optional<Reply> invoke_handler(std::string_view command, const Payload& payload);

// The same, with a resolved reply's body handed to writer instead of returned
// (the Reply's body is then empty): written as it goes by the commands that
// write their reply piece by piece (read_config_diff), so that it is never held
// whole, and in one piece by the others. A rejection is returned in the Reply
// as above and writer receives nothing.
std::optional<Reply> invoke_handler(std::string_view command, const Payload& payload, ReplyWriter& writer);

// The rejection text for a command that ran out of memory; invoke_handler
// answers it, and so does the shell when building the answer runs out.
std::string out_of_memory(std::string_view command);

// The shell's rejection text for a name invoke_handler did not handle.
std::string command_not_found(std::string_view command);

}  // namespace kestravon
