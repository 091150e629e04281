#include "updater/update_paths.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "scanner/folder_search.h"
#include "scanner/resources_dir.h"

namespace kestravon {

std::expected<std::string, std::string> locate_script_folder(const std::string& server_path,
                                                             const std::string& slug) {
  std::expected<std::string, std::string> resources = resolve_resources_dir(server_path);
  if (!resources) return std::unexpected(resources.error());
  std::optional<std::string> found = find_resource_folder(std::filesystem::path(*resources), slug, 0);
  if (!found) return std::unexpected("Script '" + slug + "' not found in server resources directory");
  return *found;
}

std::vector<std::string> collect_zip_prefixes(const ZipAnalysis& analysis, const std::string& slug) {
  std::vector<std::string> prefixes;
  auto add = [&prefixes](const std::string& name) {
    std::string prefix = name + "/";
    if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) prefixes.push_back(std::move(prefix));
  };
  if (!slug.empty()) add(slug);
  for (const std::string& name : analysis.resource_folders) add(name);
  if (analysis.root_folder && analysis.detected_script && *analysis.root_folder == *analysis.detected_script) {
    add(*analysis.root_folder);
  }
  return prefixes;
}

std::string strip_zip_prefix(std::string_view path, const std::vector<std::string>& prefixes) {
  for (const std::string& prefix : prefixes) {
    if (path.starts_with(prefix)) return std::string(path.substr(prefix.size()));
  }
  return std::string(path);
}

}  // namespace kestravon
