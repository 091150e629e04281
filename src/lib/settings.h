// The settings store: config.json in the Kestravon folder of the user's
// application-data folder. Read anew on every use; nothing is cached.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/records.h"

namespace kestravon {

// The settings folder, not created here: "Kestravon" under $APPDATA when it is
// set and valid UTF-8 (an empty value gives the relative folder "Kestravon"),
// else under $XDG_CONFIG_HOME, else under ".config" in the account's home
// (account_home). nullopt when there is no home: nothing is ever put in the
// current folder for want of one.
std::optional<std::filesystem::path> app_data_dir();
// The settings, or the defaults when the file is missing, unreadable or not a
// valid AppConfig in every respect. Never fails, never writes.
AppConfig load_config();
// Writes config.json in the two-space pretty layout, replacing the old file
// atomically. Failures: "Failed to create config dir: " or "Failed to save
// config: " followed by the system's error text; kNoHomeFolder when there is
// no settings folder.
[[nodiscard]] std::expected<void, std::string> write_config(const AppConfig& cfg);
// The backups folder (backup_path when set and not empty, else "backups" in
// the settings folder), after trying to create it; failures show later, on use.
// kNoHomeFolder when the setting names no folder and there is no settings folder.
[[nodiscard]] std::expected<std::filesystem::path, std::string> backups_dir(const AppConfig& cfg);

// The folder backups_dir answers, without creating anything.
[[nodiscard]] std::expected<std::filesystem::path, std::string> backups_location(const AppConfig& cfg);

}  // namespace kestravon
