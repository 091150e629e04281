// The compact JSON text of a value, byte for byte what nlohmann's
// dump(-1, ' ', false, replace) writes, at memory speed: plain runs of a string
// are copied whole, and everything goes into one output buffer sized ahead.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kestravon {

// Appends the compact form of j to out.
void append_compact(std::string& out, const nlohmann::json& j);
void append_compact(std::string& out, const nlohmann::ordered_json& j);

// Appends text as one JSON string; invalid UTF-8 becomes U+FFFD, one for each
// invalid byte or cut-off sequence.
void append_json_string(std::string& out, std::string_view text);

}  // namespace kestravon
