// One-level folder listings and the small file-system queries the folder searches
// make. Entries come in the order the platform lists them; nothing is sorted.
// Every query here treats a failure as "no": a folder that cannot be listed has
// no entries, a path whose metadata cannot be read does not exist.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestravon::fs {

// What an entry is by itself, links not followed.
enum class EntryKind : std::uint8_t { Directory, Regular, Symlink, Other };

// One entry of a folder listing ("." and ".." are never listed).
struct DirEntry {
  std::string name;  // the name's native bytes, not necessarily valid UTF-8
  EntryKind kind = EntryKind::Other;
};

// The direct entries of folder in listing order, or none when it cannot be listed.
// folder itself may be a link to a folder. Entries whose kind cannot be read are
// left out.
[[nodiscard]] std::optional<std::vector<DirEntry>> list_dir(const std::filesystem::path& folder);

// True when something exists at path, links followed (a dangling link does not).
[[nodiscard]] bool exists(const std::filesystem::path& path);

// True when path is a folder, links followed.
[[nodiscard]] bool is_folder(const std::filesystem::path& path);

// True when entry of the listing of parent is a folder once links are followed:
// a folder, or a link (or an entry of unknown kind) whose target is a folder.
[[nodiscard]] bool is_subfolder(const std::filesystem::path& parent, const DirEntry& entry);

}  // namespace kestravon::fs
