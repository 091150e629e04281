// Taking command arguments out of an invocation's payload, with the bridge's
// failure text: "invalid args `key` for command `name`: cause". A command
// declares each argument once as a kind below (JSON key and type); the
// extraction and its failure texts follow from the kind.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/invoke_handler.h"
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

// The argument kinds. Each names its JSON key and reads it from a source.
struct Text {
  std::string_view key;
  [[nodiscard]] auto read(const ArgumentSource& source) const { return source.text(key); }
};
struct OptionalText {
  std::string_view key;
  [[nodiscard]] auto read(const ArgumentSource& source) const { return source.optional_text(key); }
};
struct Texts {
  std::string_view key;
  [[nodiscard]] auto read(const ArgumentSource& source) const { return source.texts(key); }
};
struct TextMap {
  std::string_view key;
  [[nodiscard]] auto read(const ArgumentSource& source) const { return source.text_map(key); }
};
struct Config {
  std::string_view key;
  [[nodiscard]] auto read(const ArgumentSource& source) const { return source.app_config(key); }
};
// Any JSON value, passed on as a reference into the payload.
struct AnyValue {
  std::string_view key;
  [[nodiscard]] std::expected<std::reference_wrapper<const nlohmann::json>, std::string> read(
      const ArgumentSource& source) const {
    auto value = source.any(key);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::cref(**value);
  }
};

// Reads args from source in their order and calls run with their values. The
// first argument that fails is answered by on_failure(message) and run is not
// called.
template <class Run, class OnFailure>
auto with_arguments(const ArgumentSource&, Run&& run, OnFailure&&) {
  return run();
}
template <class Run, class OnFailure, class First, class... Rest>
auto with_arguments(const ArgumentSource& source, Run&& run, OnFailure&& on_failure, const First& first,
                    const Rest&... rest) {
  const auto value = first.read(source);
  if (!value) return on_failure(value.error());
  return with_arguments(
      source, [&](const auto&... more) { return run(*value, more...); }, on_failure, rest...);
}

}  // namespace kestravon
