#include "lib/settings.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "lib/json_forms.h"
#include "lib/readers.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/whole_file.h"
#include "platform/home_folder.h"
#include "platform/os_error.h"
#include "platform/text/utf8.h"

namespace kestravon {

namespace stdfs = std::filesystem;

namespace {

constexpr const char* kFolderName = "Kestravon";
constexpr const char* kFileName = "config.json";

std::optional<std::string> text_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// The per-user configuration folder of this platform, when one can be had.
std::optional<stdfs::path> roaming_dir() {
  if (auto appdata = text_variable("APPDATA")) return stdfs::path(*appdata);
  // Relative or empty values of these are ignored, as their convention asks.
  if (auto xdg = text_variable("XDG_CONFIG_HOME"); xdg && stdfs::path(*xdg).is_absolute()) return stdfs::path(*xdg);
  if (auto home = account_home()) return *home / ".config";
  return std::nullopt;
}

std::optional<std::string> read_file(const stdfs::path& path) {
  // Only a regular file holds settings; opening a pipe would wait for a writer
  // and a device may never end.
  std::error_code ec;
  if (!stdfs::is_regular_file(stdfs::status(path, ec))) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<stdfs::path> app_data_dir() {
  auto roaming = roaming_dir();
  if (!roaming) return std::nullopt;
  return *roaming / kFolderName;
}

AppConfig load_config() {
  const auto dir = app_data_dir();
  if (!dir) return AppConfig{};
  const stdfs::path file = *dir / kFileName;
  std::error_code ec;
  if (!stdfs::exists(stdfs::status(file, ec)) || ec) return AppConfig{};
  // Reading is all or nothing: any failure gives every default. An unreadable
  // file or one that is not UTF-8 reads as empty text, which fails.
  std::optional<std::string> text = read_file(file);
  if (text && !is_valid_utf8(*text)) text.reset();
  auto cfg = parse_app_config(text.value_or(std::string()));
  return cfg ? *cfg : AppConfig{};
}

std::expected<void, std::string> write_config(const AppConfig& cfg) {
  const auto found = app_data_dir();
  if (!found) return std::unexpected(std::string(kNoHomeFolder));
  const stdfs::path& dir = *found;
  if (const std::error_code ec = fs::create_folders(dir))
    return std::unexpected("Failed to create config dir: " + os_error_text(ec));
  const std::string text = to_pretty_json(cfg);
  // Through a temporary file, so a crash or a full disk cannot leave a
  // truncated file that would silently reset every setting. A link stays a
  // link: the file it points at is the one replaced.
  stdfs::path target = dir / kFileName;
  std::error_code ec;
  if (stdfs::is_symlink(stdfs::symlink_status(target, ec))) {
    if (stdfs::path real = stdfs::canonical(target, ec); !ec) target = std::move(real);
  }
  if (const std::error_code written = fs::write_file_whole(target, text)) {
    return std::unexpected("Failed to save config: " + os_error_text(written));
  }
  return {};
}

namespace {

// An empty text names no folder: like none, it means the default one.
bool names_backup_folder(const AppConfig& cfg) { return cfg.backup_path && !cfg.backup_path->empty(); }

}  // namespace

std::expected<stdfs::path, std::string> backups_location(const AppConfig& cfg) {
  if (names_backup_folder(cfg)) return stdfs::path(*cfg.backup_path);
  const auto dir = app_data_dir();
  if (!dir) return std::unexpected(std::string(kNoHomeFolder));
  return *dir / "backups";
}

std::expected<stdfs::path, std::string> backups_dir(const AppConfig& cfg) {
  auto dir = backups_location(cfg);
  // A folder that cannot be made fails later, with the context of its use.
  if (dir) static_cast<void>(fs::create_folders(*dir));
  return dir;
}

}  // namespace kestravon
