// The settings store: config.json in the Kestravon folder of the user's
// application-data folder. Read anew on every use; nothing is cached.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "lib/records.h"

namespace kestravon {

// The settings folder; not created here.
std::filesystem::path app_data_dir();
// The settings, or the defaults when the file is missing or unreadable. Never fails.
AppConfig load_config();
[[nodiscard]] std::expected<void, std::string> write_config(const AppConfig& cfg);
// The backups folder, after trying to create it (failures show later, on use).
std::filesystem::path backups_dir(const AppConfig& cfg);

}  // namespace kestravon
