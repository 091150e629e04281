// The native end of the command bridge: the program's one command handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestravon {

// The argument payload of an invocation: the parsed JSON value the page sent,
// or raw bytes (which every command refuses).
struct RawBytes {
  std::vector<std::uint8_t> bytes;
};
using Payload = std::variant<nlohmann::json, RawBytes>;

// How a handled call is answered: resolved with a reply body (compact JSON
// text), or rejected with a JSON value (the failure message as a JSON string).
struct Reply {
  bool resolved = false;
  std::string body;
};

// Runs one command. nullopt when the name is none of the program's commands;
// the shell then rejects the call with "Command NAME not found".
std::optional<Reply> invoke_handler(std::string_view command, const Payload& payload);

// The shell's rejection text for a name invoke_handler did not handle.
std::string command_not_found(std::string_view command);

}  // namespace kestravon
