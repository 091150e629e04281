// Which folder a path names, whatever link or route leads to it: searches that
// follow links keep a set of these so a loop of links is entered only once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_set>

namespace kestravon::fs {

// A folder's device and inode numbers.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

struct FolderIdentityHash {
  std::size_t operator()(const FolderIdentity& id) const noexcept {
    return std::hash<std::uint64_t>()(id.inode) ^ (std::hash<std::uint64_t>()(id.device) * 0x9E3779B97F4A7C15ULL);
  }
};

using FolderIdentitySet = std::unordered_set<FolderIdentity, FolderIdentityHash>;

// The absolute form of path with links resolved as far as it exists (the
// rest taken as written, "." and ".." folded), without a trailing "/"; the
// empty path is the working folder. Two names of one folder (a link above it
// or at it, a trailing "/") give one text.
[[nodiscard]] std::filesystem::path real_path(const std::filesystem::path& path);

// The identity of the folder at path, links followed; none when its metadata
// cannot be read.
[[nodiscard]] std::optional<FolderIdentity> folder_identity(const std::filesystem::path& path);

}  // namespace kestravon::fs
