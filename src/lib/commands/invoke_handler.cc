#include "lib/commands/invoke_handler.h"

namespace kestravon {

std::optional<Reply> invoke_handler(std::string_view, const Payload&) { return std::nullopt; }

std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace kestravon
