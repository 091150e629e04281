// Internal to the fs layer: an owned POSIX directory stream and the reading of its
// entries, shared by the one-level listing and the tree walk.
#pragma once

#include <dirent.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/dir_listing.h"

namespace kestravon::fs::posix {

// Owns a DIR*; movable, not copyable.
class DirStream {
 public:
  DirStream() = default;
  explicit DirStream(DIR* dir) : dir_(dir) {}
  DirStream(DirStream&& other) noexcept : dir_(other.dir_) { other.dir_ = nullptr; }
  DirStream& operator=(DirStream&& other) noexcept;
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  ~DirStream();

  [[nodiscard]] bool is_open() const { return dir_ != nullptr; }
  // The descriptor of the open folder, for *at() calls; -1 when not open.
  [[nodiscard]] int fd() const;
  [[nodiscard]] DIR* get() const { return dir_; }

 private:
  DIR* dir_ = nullptr;
};

// False when path holds a NUL byte: the system would stop reading it there and
// reach another file, so such a path names none.
[[nodiscard]] inline bool names_a_file(const std::filesystem::path& path) {
  return path.native().find('\0') == std::string::npos;
}

// Opens the folder at path (links followed); closed stream on failure.
[[nodiscard]] DirStream open_dir(const char* path);

// Opens the folder name inside the open folder parent_fd without following a link
// at name (parent_fd may be AT_FDCWD with a full path as name).
[[nodiscard]] DirStream open_subdir_nofollow(int parent_fd, const char* name);

// Every entry of dir in listing order; "." and ".." and entries whose kind cannot
// be read are left out. A read error ends the listing with what was read.
[[nodiscard]] std::vector<DirEntry> read_entries(const DirStream& dir);

}  // namespace kestravon::fs::posix
