// Walks over a server's resources tree: listing every resource folder, and
// finding one script's folder by name.
//
// A resource folder holds "fxmanifest.lua" or "__resource.lua". Category folders
// ("[esx]") group resources and may be nested. Both walks:
// - take a folder's entries in the order the platform lists them, links to
//   folders followed like folders, but never enter a folder (by device and
//   inode) that the same search has entered before, so a loop of links is
//   walked once;
// - pass over subfolders named with a leading "." or exactly "node_modules",
//   "__pycache__", "dist", "build" or "cache" (case-sensitive);
// - never enter a resource folder, and stop nine levels below where depth 0
//   started (calls with depth above 8 do nothing);
// - never fail: what cannot be listed or queried counts as absent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestravon {

// True for the folder names that the walks pass over.
[[nodiscard]] bool is_skipped_folder_name(std::string_view name);

// True when folder holds "fxmanifest.lua" or "__resource.lua" (anything at that
// name, links followed).
[[nodiscard]] bool has_resource_manifest(const std::filesystem::path& folder);

// Appends every resource folder below folder to found, depth first in listing
// order, without entering resource folders. Callers start at depth 0.
void collect_resources(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found,
                       std::uint32_t depth);

// The full path, as text, of the first folder below root whose name (as text)
// equals wanted byte for byte; it needs no manifest. Resource folders with other
// names are not entered. Callers start at depth 0.
[[nodiscard]] std::optional<std::string> find_script_folders(const std::filesystem::path& root,
                                                             const std::string& wanted, std::uint32_t depth);

// find_script_folders for every name of wanted at once, in one walk: each
// found name maps to the folder that its own search would answer. Names not
// found are absent.
[[nodiscard]] std::unordered_map<std::string, std::string> find_script_folders_named(
    const std::filesystem::path& root, const std::vector<std::string>& wanted, std::uint32_t depth);

// The same search under the name the manifest-driven update uses.
[[nodiscard]] std::optional<std::string> find_resource_folder(const std::filesystem::path& root,
                                                              const std::string& wanted, std::uint32_t depth);

}  // namespace kestravon
