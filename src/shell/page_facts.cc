#include "shell/page_facts.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "lib/records.h"
#include "lib/settings.h"
#include "platform/home_folder.h"
#include "platform/text/lossy_path.h"
#include "platform/text/utf8.h"

namespace kestravon {

namespace stdfs = std::filesystem;

namespace {

// A relative settings folder (no usable $APPDATA, $XDG_CONFIG_HOME or $HOME)
// is taken against the current folder, which the program never changes.
std::string absolute_text(const stdfs::path& path) {
  std::error_code ec;
  const stdfs::path full = stdfs::absolute(path, ec);
  return lossy_path_text(ec ? path : full.lexically_normal());
}

std::string home_folder() {
  const auto home = account_home();
  if (!home || !is_valid_utf8(home->native())) return {};
  std::string text = home->lexically_normal().string();
  // "/home/owner/" and "/home/owner" are the same folder; "/" stays "/".
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// "" when there is no home to hold the settings folder.
std::string default_backup_folder() {
  const auto folder = backups_location(AppConfig{});
  return folder ? absolute_text(*folder) : std::string();
}

}  // namespace

std::string page_facts_json() {
  const nlohmann::json facts = {
      {"defaultBackupFolder", default_backup_folder()},
      {"homeFolder", home_folder()},
  };
  return facts.dump(-1, ' ', /*ensure_ascii=*/true);
}

}  // namespace kestravon
