/*
 * Finds the installed script folder and works out which leading folders are cut off archive paths
 * to make them relative to it. prefixes_of builds the ordered, duplicate-free prefix list;
 * collect_zip_prefixes and collect_script_prefixes differ only in which resource folders they pass
 * in. ZipPrefixIndex indexes that list once, and strip then answers as strip_zip_prefix would: the
 * earliest listed prefix that matches wins. The remaining helpers build the detail texts and the
 * protected-path set that planning and applying share.
 */
#include "updater/update_paths.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>

#include "scanner/folder_search.h"
#include "scanner/resources_dir.h"

namespace kestravon {

std::expected<std::string, std::string> locate_script_folder(const std::string& server_path, const std::string& slug) {
  std::expected<std::string, std::string> resources = resolve_resources_dir(server_path);
  if (!resources) return std::unexpected(resources.error());
  // Any failure of the folder search turns into the single "not found" message.
  std::optional<std::string> found = find_resource_folder(std::filesystem::path(*resources), slug, 0);
  if (!found) return std::unexpected("Script '" + slug + "' not found in server resources directory");
  return *found;
}

namespace {

std::vector<std::string> prefixes_of(const ZipAnalysis& analysis, std::span<const std::string> resource_folders,
                                     const std::string& slug) {
  std::vector<std::string> prefixes;
  std::unordered_set<std::string> seen;
  // Each prefix is the name plus "/", kept at its first position only, so a resource folder equal
  // to the slug adds nothing.
  auto add = [&prefixes, &seen](const std::string& name) {
    std::string prefix = name + "/";
    if (seen.insert(prefix).second) prefixes.push_back(std::move(prefix));
  };
  if (!slug.empty()) add(slug);
  for (const std::string& name : resource_folders) add(name);
  // The root folder is added only when it is also the detected script.
  if (analysis.root_folder && analysis.detected_script && *analysis.root_folder == *analysis.detected_script) {
    add(*analysis.root_folder);
  }
  return prefixes;
}

}  // namespace

std::vector<std::string> collect_zip_prefixes(const ZipAnalysis& analysis, const std::string& slug) {
  return prefixes_of(analysis, analysis.resource_folders, slug);
}

std::vector<std::string> collect_script_prefixes(const ZipAnalysis& analysis,
                                                 const std::optional<std::string>& own_folder,
                                                 const std::string& slug) {
  // With no own folder the span is empty, so only the slug and possibly the root can be cut;
  // otherwise a one-element span views own_folder itself.
  if (!own_folder) return prefixes_of(analysis, {}, slug);
  return prefixes_of(analysis, std::span<const std::string>(&*own_folder, 1), slug);
}

std::string strip_zip_prefix(std::string_view path, const std::vector<std::string>& prefixes) {
  return ZipPrefixIndex(prefixes).strip(path);
}

ZipPrefixIndex::ZipPrefixIndex(const std::vector<std::string>& prefixes) : prefixes_(prefixes) {
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    const std::string_view prefix = prefixes[i];
    // A prefix whose only "/" is its last byte, such as "myres/", is filed under "myres"; "a/b/"
    // has an earlier "/", so it goes to others_.
    if (!prefix.empty() && prefix.find('/') == prefix.size() - 1) {
      one_segment_.emplace(prefix.substr(0, prefix.size() - 1), i);  // the first of equal ones wins
    } else {
      others_.push_back(i);
    }
  }
}

std::string ZipPrefixIndex::strip(std::string_view path) const {
  // best == prefixes_.size() means no match yet; any match found lowers it to that prefix's list
  // position.
  std::size_t best = prefixes_.size();
  if (const std::size_t slash = path.find('/'); slash != std::string_view::npos) {
    // Only the first segment is looked up, because a one-segment prefix can match only the path's
    // own first segment.
    if (const auto it = one_segment_.find(path.substr(0, slash)); it != one_segment_.end()) best = it->second;
  }
  for (const std::size_t i : others_) {
    // others_ is in list order, so once a position reaches best no earlier match remains; with
    // prefixes {"a/b/", "a/"} and path "a/b/c" the map gives 1, then position 0 matches and "c" is
    // returned.
    if (i >= best) break;
    if (path.starts_with(prefixes_[i])) {
      best = i;
      break;
    }
  }
  if (best == prefixes_.size()) return std::string(path);
  return std::string(path.substr(prefixes_[best].size()));
}

PathSet protected_path_set(const UpdateManifest& manifest) {
  return PathSet(manifest.protected_files.begin(), manifest.protected_files.end());
}

std::string foreign_resource_detail(std::string_view resource) {
  return "Skipped: the file belongs to another resource of the archive (" + std::string(resource) + ")";
}

const char* refused_path_detail(std::string_view path) {
  // One NUL byte anywhere picks the NUL detail; every other refused path gets the leaves-folder
  // detail.
  return path.find('\0') != std::string_view::npos ? kNameHoldsNul : kPathLeavesFolder;
}

}  // namespace kestravon
