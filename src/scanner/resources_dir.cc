/*
 * Decides which folder under the user's choice holds the server's resources, trying the choice
 * itself, its "resources" subfolder, a "server-data/resources" folder below it and finally the
 * choice's own name, in that order. looks_like_resources_dir is the content test the first two
 * steps share, and last_component supplies the name for the last step.
 */
#include "scanner/resources_dir.h"

#include <optional>
#include <vector>

#include "platform/fs/dir_listing.h"
#include "platform/text/lower_case.h"

namespace kestravon {

namespace {

constexpr const char* kNotFound = "Directory does not exist";
constexpr const char* kNoResources =
    "No FiveM resources detected. Select your server's 'resources' folder directly, or the parent folder that "
    "contains it (e.g. C:\\txData\\MyServer\\resources).";

// A category folder's name is bracketed, as "[maps]"; the size check keeps a lone "[" from
// counting, since its front and back are the same character.
bool is_category_name(std::string_view name) { return name.size() >= 2 && name.front() == '[' && name.back() == ']'; }

// The path's last real component: trailing separators and "." are ignored, and
// a path that ends in ".." or is only a root has none.
std::optional<std::string> last_component(const std::filesystem::path& path) {
  std::optional<std::string> last;
  for (const std::filesystem::path& part : path) {
    const std::string& text = part.native();
    // A trailing separator yields an empty part, so "a/b/" gives "a", "b", "" and last stays "b".
    if (text.empty() || text == ".") continue;
    last = text;
  }
  // For "/" the only part is the root directory itself, so a bare root is refused here as well as
  // a path ending in "..".
  if (!last || *last == ".." || *last == path.root_directory().native()) return std::nullopt;
  return last;
}

}  // namespace

bool looks_like_resources_dir(const std::filesystem::path& folder) {
  std::optional<std::vector<fs::DirEntry>> entries = fs::list_dir(folder);
  if (!entries) return false;
  for (const fs::DirEntry& entry : *entries) {
    if (!fs::is_subfolder(folder, entry)) continue;
    if (is_category_name(entry.name)) return true;
    if (has_resource_manifest(folder / entry.name)) return true;
  }
  return false;
}

std::expected<std::string, std::string> resolve_resources_dir(const std::string& path) {
  const std::filesystem::path chosen(path);
  if (!fs::exists(chosen)) return std::unexpected(std::string(kNotFound));
  if (looks_like_resources_dir(chosen)) return path;

  const std::filesystem::path direct = chosen / "resources";
  if (fs::is_folder(direct) && looks_like_resources_dir(direct)) return direct.string();

  const std::filesystem::path nested = chosen / "server-data" / "resources";
  // This folder is taken on existence alone, without the content test the direct subfolder had to
  // pass.
  if (fs::is_folder(nested)) return nested.string();

  // A folder named "Resources" that holds no resources yet still resolves, as the unchanged path
  // text.
  if (std::optional<std::string> name = last_component(chosen); name && to_lower_full(*name) == "resources") {
    return path;
  }
  return std::unexpected(std::string(kNoResources));
}

}  // namespace kestravon
