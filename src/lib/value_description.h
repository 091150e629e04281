// How a reader names a JSON value that it could not take: the wording of every
// type and value failure of the record readers and of the bridge's arguments.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kestravon {

// "null", "boolean `true`", "integer `5`", "floating point `10.5`",
// "string \"text\"", "sequence" or "map".
std::string describe_value(const nlohmann::json& value);

// A floating point number with the fewest digits that read back to the same
// value, written without an exponent and always with a fraction: 10.5, 1.0,
// 0.0000001, 1000000000000000000000.0.
std::string format_float(double value);

// "invalid type: " + describe_value(value) + ", expected " + expected.
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

}  // namespace kestravon
