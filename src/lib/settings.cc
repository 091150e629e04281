#include "lib/settings.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "lib/atomic_write.h"
#include "lib/json_forms.h"
#include "lib/readers.h"
#include "platform/os_error.h"
#include "platform/text/utf8.h"

namespace kestravon {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "Kestravon";
constexpr const char* kFileName = "config.json";

std::optional<std::string> text_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// The per-user configuration folder of this platform, when one can be had.
std::optional<fs::path> roaming_dir() {
  if (auto appdata = text_variable("APPDATA")) return fs::path(*appdata);
  // Relative or empty values of these are ignored, as their convention asks.
  if (auto xdg = text_variable("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) return fs::path(*xdg);
  if (auto home = text_variable("HOME"); home && !home->empty()) return fs::path(*home) / ".config";
  return std::nullopt;
}

std::optional<std::string> read_file(const fs::path& path) {
  // Only a regular file holds settings; opening a pipe would wait for a writer
  // and a device may never end.
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(path, ec))) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

fs::path app_data_dir() { return roaming_dir().value_or(fs::path(".")) / kFolderName; }

AppConfig load_config() {
  const fs::path file = app_data_dir() / kFileName;
  std::error_code ec;
  if (!fs::exists(fs::status(file, ec)) || ec) return AppConfig{};
  // Reading is all or nothing: any failure gives every default. An unreadable
  // file or one that is not UTF-8 reads as empty text, which fails.
  std::optional<std::string> text = read_file(file);
  if (text && !is_valid_utf8(*text)) text.reset();
  auto cfg = parse_app_config(text.value_or(std::string()));
  return cfg ? *cfg : AppConfig{};
}

std::expected<void, std::string> write_config(const AppConfig& cfg) {
  const fs::path dir = app_data_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected("Failed to create config dir: " + os_error_text(ec));
  const std::string text = to_pretty_json(cfg);
  // Through a temporary file, so a crash or a full disk cannot leave a
  // truncated file that would silently reset every setting. A link stays a
  // link: the file it points at is the one replaced.
  fs::path target = dir / kFileName;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    if (fs::path real = fs::canonical(target, ec); !ec) target = std::move(real);
  }
  if (auto written = replace_file_contents(target, text); !written) {
    return std::unexpected("Failed to save config: " + os_error_text(written.error()));
  }
  return {};
}

fs::path backups_location(const AppConfig& cfg) {
  if (cfg.backup_path) return fs::path(*cfg.backup_path);
  return app_data_dir() / "backups";
}

fs::path backups_dir(const AppConfig& cfg) {
  std::error_code ec;
  if (cfg.backup_path) {
    const fs::path dir(*cfg.backup_path);
    if (!dir.empty()) fs::create_directories(dir, ec);
    return dir;
  }
  const fs::path settings = app_data_dir();
  fs::create_directories(settings, ec);
  const fs::path dir = settings / "backups";
  fs::create_directories(dir, ec);
  return dir;
}

}  // namespace kestravon
