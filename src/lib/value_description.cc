/*
 * Builds the wording used when a JSON value has the wrong type. describe_value names a value's
 * kind and, for scalars, its value, using debug_quoted for strings and format_float for floats;
 * invalid_type wraps that into the whole message. Arrays and objects are named by kind only, so a
 * message never grows with a container's contents.
 */
#include "lib/value_description.h"

#include <charconv>
#include <cstdio>

namespace kestravon {

namespace {

// The text between double quotes, with quotes, backslashes and control
// characters escaped so the description stays on one line.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string format_float(double value) {
  // Shortest round-trip digits come from to_chars in scientific form; the
  // positional layout is rebuilt from them so large values are padded with
  // zeros instead of showing their exact binary expansion.
  char buf[64];
  // The scientific form always has one digit before the point, so the exponent alone decides where
  // the point goes. For example, 10.5 gives "1.05e+01".
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = sci.find('e');
  if (res.ec != std::errc() || e == std::string_view::npos) return std::string(sci);  // inf, nan

  std::string out;
  std::string_view mantissa = sci.substr(0, e);
  if (!mantissa.empty() && mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // from_chars does not accept a leading plus, so that sign is stepped over. A minus, as in
  // "e-07", is read as part of the number.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

  const int n = static_cast<int>(digits.size());
  // With digits "105" and exponent 1, the middle branch splits them as 10.5. Digits "1" with
  // exponent 21 take this branch and get twenty-one zeros, then ".0". Exponent -7 gives "0.", six
  // zeros and "1", which is 0.0000001.
  if (exponent >= n - 1) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
    out += ".0";
  } else if (exponent >= 0) {
    out += digits.substr(0, static_cast<std::size_t>(exponent) + 1);
    out += '.';
    out += digits.substr(static_cast<std::size_t>(exponent) + 1);
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string describe_value(const nlohmann::json& value) {
  using Kind = nlohmann::json::value_t;
  switch (value.type()) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Kind::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Kind::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Kind::number_float:
      return "floating point `" + format_float(value.get<double>()) + "`";
    case Kind::string:
      return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Kind::array:
      return "sequence";
    case Kind::object:
      return "map";
    case Kind::binary:
      return "byte array";
    // nlohmann's discarded marker, for a value a parser callback dropped, leaves the switch and is
    // named "unit value".
    case Kind::discarded:
      break;
  }
  return "unit value";
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe_value(value) + ", expected " + std::string(expected);
}

}  // namespace kestravon
