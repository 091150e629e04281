// Taking one command argument out of an invocation's payload, with the
// bridge's failure text: "invalid args `key` for command `name`: cause".
#pragma once

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/commands/invoke_handler.h"
#include "lib/records.h"

namespace kestravon {

// The command and payload that arguments are taken from; refers to both, so
// it must not outlive them.
class ArgumentSource {
 public:
  ArgumentSource(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}

  // A JSON string. Missing key and null fail.
  [[nodiscard]] std::expected<std::string, std::string> text(std::string_view key) const;
  // A JSON string or null; a missing key is no value too.
  [[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
  // A JSON array of strings.
  [[nodiscard]] std::expected<std::vector<std::string>, std::string> texts(std::string_view key) const;
  // A JSON object whose values are all strings.
  [[nodiscard]] std::expected<std::map<std::string, std::string>, std::string> text_map(std::string_view key) const;
  // An object or an array, read as the settings record.
  [[nodiscard]] std::expected<AppConfig, std::string> app_config(std::string_view key) const;
  // Any value, null included; only a missing key fails. Points into the payload
  // (no copy: a deeply nested value would be copied recursively).
  [[nodiscard]] std::expected<const nlohmann::json*, std::string> any(std::string_view key) const;

 private:
  // The value under key, or the argument failure for a missing key or a bytes payload.
  [[nodiscard]] std::expected<const nlohmann::json*, std::string> lookup(std::string_view key, bool optional) const;
  std::string failure(std::string_view key, std::string_view cause) const;

  std::string_view command_;
  const Payload& payload_;
};

}  // namespace kestravon
