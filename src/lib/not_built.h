// Answer of a command whose operation this build does not have yet.
#pragma once

#include <string>
#include <string_view>

namespace kestravon {

inline std::string not_built(std::string_view command) {
  return "The command " + std::string(command) + " is not available in this build yet";
}

}  // namespace kestravon
