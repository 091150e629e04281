#include "scanner/scan.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>

#include "lib/text_limits.h"
#include "platform/fs/dir_listing.h"
#include "platform/fs/input_file.h"
#include "platform/parallel_for.h"
#include "platform/text/lossy_path.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"
#include "scanner/manifest_fields.h"
#include "scanner/resource_files.h"
#include "scanner/resources_dir.h"

namespace kestravon {

namespace {

// The fields of the manifest named name in folder, or nothing when it cannot be
// read as UTF-8 text. Only a regular file of text size is read, and a link
// only while it stays inside the resource: a link to a device or a pipe in the
// manifest's place must not stall or swell the scan.
ManifestFields read_manifest(const std::filesystem::path& folder, const char* name) {
  auto file = fs::InputFile::open_regular_beneath(folder, name);
  if (!file) return {};
  auto text = file->read_within(kMaxTextBytes);
  if (!text || !*text || !is_valid_utf8(**text)) return {};
  return read_manifest_fields(**text);
}

// The script found in folder, or none when its manifest has gone meanwhile.
std::optional<ScriptInfo> read_resource(const std::filesystem::path& folder) {
  const char* manifest = "fxmanifest.lua";
  if (!fs::exists(folder / manifest)) {
    manifest = "__resource.lua";
    if (!fs::exists(folder / manifest)) return std::nullopt;
  }
  ScriptInfo script;
  script.slug = lossy_path_text(folder.filename());
  ManifestFields fields = read_manifest(folder, manifest);
  ResourceFiles files = classify_resource_files(folder);
  script.name = fields.name ? std::move(*fields.name) : script.slug;
  script.version = fields.version ? std::move(*fields.version) : "unknown";
  script.path = lossy_path_text(folder);
  script.has_fxmanifest = true;
  script.has_config = !files.config_files.empty();
  script.has_sql = !files.sql_files.empty();
  script.file_count = files.file_count;
  script.protected_files = std::move(files.protected_files);
  script.config_files = std::move(files.config_files);
  script.sql_files = std::move(files.sql_files);
  return script;
}

// Stable sort by the bytes of each lower-cased name.
void sort_by_name(std::vector<ScriptInfo>& scripts) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(scripts.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) keys.emplace_back(to_lower_full(scripts[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ScriptInfo> sorted;
  sorted.reserve(scripts.size());
  for (const auto& key : keys) sorted.push_back(std::move(scripts[key.second]));
  scripts = std::move(sorted);
}

}  // namespace

std::expected<ScanResult, std::string> scan_server(const std::string& server_path) {
  const auto start = std::chrono::steady_clock::now();
  std::expected<std::string, std::string> resources = resolve_resources_dir(server_path);
  if (!resources) return std::unexpected(std::move(resources.error()));

  std::vector<std::filesystem::path> folders;
  collect_resources(std::filesystem::path(*resources), folders, 0);

  ScanResult result;
  result.server_path = server_path;
  result.resources_path = std::move(*resources);
  // Resources are read side by side and collected in the order they were found.
  std::vector<std::optional<ScriptInfo>> found(folders.size());
  parallel_for(folders.size(), [&](std::size_t i) { found[i] = read_resource(folders[i]); });
  result.total_resources = static_cast<std::uint32_t>(folders.size());
  result.scripts.reserve(folders.size());
  for (std::optional<ScriptInfo>& script : found) {
    if (script) result.scripts.push_back(std::move(*script));
  }
  sort_by_name(result.scripts);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  result.scan_time_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  return result;
}

}  // namespace kestravon
