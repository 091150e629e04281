#include "lib/settings.h"

#include "lib/not_built.h"

namespace kestravon {

std::filesystem::path app_data_dir() { return std::filesystem::path(".") / "Kestravon"; }

AppConfig load_config() { return AppConfig{}; }

std::expected<void, std::string> write_config(const AppConfig&) { return std::unexpected(not_built("save_config")); }

std::filesystem::path backups_dir(const AppConfig&) { return app_data_dir() / "backups"; }

}  // namespace kestravon
