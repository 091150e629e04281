/*
 * Reads typed command arguments out of an invocation payload. Every reader goes through lookup,
 * which rejects a bytes payload and a missing key. The reader then checks the value's JSON type
 * and wraps any cause with failure, so every message names the key and the command.
 */
#include "commands/arguments.h"

#include "lib/readers.h"
#include "lib/value_description.h"

namespace kestravon {

std::string ArgumentSource::failure(std::string_view key, std::string_view cause) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(cause);
}

std::expected<const nlohmann::json*, std::string> ArgumentSource::lookup(std::string_view key, bool optional) const {
  // A bytes payload fails even for an optional key, since there is no JSON to look in.
  if (std::holds_alternative<RawBytes>(payload_)) {
    return std::unexpected(failure(key, "command " + std::string(command_) + " expected a value for key " +
                                            std::string(key) + " but the IPC call used a bytes payload"));
  }
  const auto& json = std::get<nlohmann::json>(payload_);
  // A JSON payload that is not an object holds no keys: an optional read gets no value, and a
  // required one fails as missing.
  if (json.is_object()) {
    if (const auto it = json.find(key); it != json.end()) return &*it;
  }
  // nullptr here means the key is absent, which is not the same as a present JSON null; callers
  // check for null themselves.
  if (optional) return nullptr;
  return std::unexpected(
      failure(key, "command " + std::string(command_) + " missing required key " + std::string(key)));
}

std::expected<std::string, std::string> ArgumentSource::text(std::string_view key) const {
  auto value = lookup(key, false);
  if (!value) return std::unexpected(std::move(value.error()));
  // A present null is not a string, so a required text fails on it as on any other non-string
  // value.
  if (!(*value)->is_string()) return std::unexpected(failure(key, invalid_type(**value, "a string")));
  return (*value)->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> ArgumentSource::optional_text(std::string_view key) const {
  auto value = lookup(key, true);
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value == nullptr || (*value)->is_null()) return std::optional<std::string>();
  if (!(*value)->is_string()) return std::unexpected(failure(key, invalid_type(**value, "a string")));
  return std::optional<std::string>((*value)->get<std::string>());
}

std::expected<std::vector<std::string>, std::string> ArgumentSource::texts(std::string_view key) const {
  auto value = lookup(key, false);
  if (!value) return std::unexpected(std::move(value.error()));
  const nlohmann::json& array = **value;
  if (!array.is_array()) return std::unexpected(failure(key, invalid_type(array, "a sequence")));
  std::vector<std::string> out;
  out.reserve(array.size());
  // One non-string element fails the whole list; an empty array gives an empty vector.
  for (const auto& element : array) {
    if (!element.is_string()) return std::unexpected(failure(key, invalid_type(element, "a string")));
    out.push_back(element.get<std::string>());
  }
  return out;
}

std::expected<std::map<std::string, std::string>, std::string> ArgumentSource::text_map(std::string_view key) const {
  auto value = lookup(key, false);
  if (!value) return std::unexpected(std::move(value.error()));
  const nlohmann::json& object = **value;
  if (!object.is_object()) return std::unexpected(failure(key, invalid_type(object, "a map")));
  std::map<std::string, std::string> out;
  // The resulting map orders its entries by key, whatever order the object had.
  for (const auto& [name, element] : object.items()) {
    if (!element.is_string()) return std::unexpected(failure(key, invalid_type(element, "a string")));
    out.emplace(name, element.get<std::string>());
  }
  return out;
}

std::expected<AppConfig, std::string> ArgumentSource::app_config(std::string_view key) const {
  auto value = lookup(key, false);
  if (!value) return std::unexpected(std::move(value.error()));
  auto cfg = app_config_from_value(**value);
  // The settings reader's own error becomes the cause, prefixed like every other failure.
  if (!cfg) return std::unexpected(failure(key, cfg.error()));
  return std::move(*cfg);
}

std::expected<const nlohmann::json*, std::string> ArgumentSource::any(std::string_view key) const {
  // A required lookup only: a present null comes back as a pointer to it, which stays valid as
  // long as the payload does.
  return lookup(key, false);
}

}  // namespace kestravon
