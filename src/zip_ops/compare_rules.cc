/*
 * Decides how an archive is compared with installed resources. compare_mode picks the mode, which
 * compared_folder_names then needs; comparison_slug labels the same ZipAnalysis, and
 * is_compared_config supplies compared_category's config flag.
 */
#include "zip_ops/compare_rules.h"

namespace kestravon {

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

CompareMode compare_mode(const ZipAnalysis& analysis) {
  const auto& folders = analysis.resource_folders;
  if (folders.empty() && analysis.has_fxmanifest) return CompareMode::Single;
  // Folders ["a"] with root "a" give Single; with root "b" or no root, Multi.
  if (folders.size() == 1 && analysis.root_folder && folders.front() == *analysis.root_folder) {
    return CompareMode::Single;
  }
  return CompareMode::Multi;
}

std::vector<std::string> compared_folder_names(const ZipAnalysis& analysis, CompareMode mode) {
  if (mode == CompareMode::Multi) return analysis.resource_folders;
  std::string name;
  if (!analysis.resource_folders.empty()) {
    name = analysis.resource_folders.front();
  } else if (analysis.detected_script) {
    name = *analysis.detected_script;
  } else if (analysis.root_folder) {
    name = *analysis.root_folder;
  }
  // The first present source wins even when empty: a first resource folder "" answers nothing,
  // whatever the detected script holds.
  if (name.empty()) return {};
  return {name};
}

std::string comparison_slug(const ZipAnalysis& analysis) {
  if (analysis.resource_folders.empty()) return analysis.detected_script.value_or("");
  std::string slug;
  for (const std::string& folder : analysis.resource_folders) {
    // The separator goes only between names: ["a", "b"] gives "a, b".
    if (!slug.empty()) slug += ", ";
    slug += folder;
  }
  return slug;
}

bool is_compared_config(std::string_view low, std::string_view file) {
  // Any segment counts, so "config/client.lua" is a config file.
  if (contains(low, "config")) return true;
  if (file == "shared.lua" || file == "locales.lua" || file.ends_with("settings.lua")) return true;
  if (file.ends_with(".json") && !contains(file, "package")) return true;
  return file.ends_with(".yaml") || file.ends_with(".yml");
}

FileCategory compared_category(std::string_view file, bool escrow, bool config) {
  if (escrow) return FileCategory::Escrow;
  if (file.ends_with(".sql")) return FileCategory::Sql;
  if (config) return FileCategory::Config;
  // Config outranks this: "config/fxmanifest.lua" is Config, not Manifest.
  if (file == "fxmanifest.lua" || file == "__resource.lua") return FileCategory::Manifest;
  return FileCategory::Regular;
}

}  // namespace kestravon
