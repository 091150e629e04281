// The owner, group and permission bits a copy takes from its original, as
// `cp -a` gives them: all of them when run as root; otherwise the bits, the
// owner and group staying the runner's. A set-user-ID or set-group-ID bit
// goes only onto a copy that kept the owner or group it goes with, so no copy
// ever runs as an account other than the original's.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <system_error>

namespace kestravon::fs {

struct EntryIdentity {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;  // permission bits with the set-ID and sticky bits
};

// What the entry at path (a link itself when follow is false) has.
[[nodiscard]] std::expected<EntryIdentity, std::error_code> read_identity(const std::filesystem::path& path,
                                                                          bool follow);

// Gives the open file or folder fd the identity of an original. Failure: the
// system's error (root failing to set an owner, a refused mode); a runner
// that may not give the owner or group keeps its own, which is no failure.
[[nodiscard]] std::error_code give_identity(int fd, const EntryIdentity& identity);

// The same for the entry at path; a link gets only its owner and group.
[[nodiscard]] std::error_code give_identity(const std::filesystem::path& path, const EntryIdentity& identity);

// Opens the folder at path (never a link) to its owner (read, write, enter)
// when it is this process's user's and closed to it, so that what is in it
// can be removed; root needs no such thing. Failure: the system's error.
[[nodiscard]] std::error_code open_folder_to_owner(const std::filesystem::path& path);

}  // namespace kestravon::fs
