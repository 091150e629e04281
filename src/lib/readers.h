// Readers of the records that enter the program as JSON from outside its own
// code: the update manifest of plan_update/apply_update, the settings (the cfg
// argument and "config.json") and a backup's metadata file.
//
// Every reader answers the whole record or the message of the first failure;
// a failure yields no record. Objects: each known key is converted as soon as
// it is met, unknown keys are skipped whatever they hold, and only then are
// the required fields checked in declaration order ("missing field `x`").
// Arrays: the elements stand for the fields in declaration order.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lib/records.h"

namespace kestravon {

// From a parsed JSON object (keys in ascending byte order, each once).
[[nodiscard]] std::expected<UpdateManifest, std::string> update_manifest_from_map(const nlohmann::json& object);
// From a parsed JSON array of the eight fields in declaration order.
[[nodiscard]] std::expected<UpdateManifest, std::string> update_manifest_from_seq(const nlohmann::json& array);
// Dispatch on the value's kind: array, object, or "invalid type: ..., expected struct UpdateManifest".
[[nodiscard]] std::expected<UpdateManifest, std::string> update_manifest_from_value(const nlohmann::json& value);

[[nodiscard]] std::expected<AppConfig, std::string> app_config_from_map(const nlohmann::json& object);
[[nodiscard]] std::expected<AppConfig, std::string> app_config_from_seq(const nlohmann::json& array);
[[nodiscard]] std::expected<AppConfig, std::string> app_config_from_value(const nlohmann::json& value);

// From the whole text of a file: exactly one JSON value (object or array) with
// optional space, tab, CR or LF around it; no byte-order mark. A duplicated
// known key fails ("duplicate field `x`"). Unknown keys may hold values nested
// to any depth. Syntax failures carry a line and column.
[[nodiscard]] std::expected<AppConfig, std::string> parse_app_config(std::string_view text);
[[nodiscard]] std::expected<BackupInfo, std::string> parse_backup_info(std::string_view text);

}  // namespace kestravon
