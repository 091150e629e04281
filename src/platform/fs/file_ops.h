// Creating, removing and renaming entries on disk. Every module changes the
// file system through these (and the writers beside them), so that every
// failure is answered as a value and none is dropped on the way.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

#include "platform/fs/dir_listing.h"
#include "platform/fs/flush.h"
#include "platform/fs/unique_fd.h"

namespace kestravon::fs {

// Creates path and any missing parents; a folder already there is no
// failure. Failure: the system's error (a file in the way, a refusing parent).
[[nodiscard]] std::error_code create_folders(const std::filesystem::path& path);

// The same, adding to flushes each folder that gained a new folder's name.
// A folder made by root belongs to the owner of the folder it was made in.
[[nodiscard]] std::error_code create_folders(const std::filesystem::path& path, FolderFlushes& flushes);

// True when a and b both exist and lie on one file system (links followed).
[[nodiscard]] bool same_file_system(const std::filesystem::path& a, const std::filesystem::path& b);

// When the runner is root: gives tree and everything below it (links
// themselves, never what they name) the user and group of folder, as the
// files of that folder have, before tree is moved into it. Nothing for any
// other runner. Failure: the system's error.
[[nodiscard]] std::error_code give_to_owner_of(const std::filesystem::path& folder, const std::filesystem::path& tree);

// Creates the one folder path (its parent must exist). True when it was made
// now, false when something is already there.
[[nodiscard]] std::expected<bool, std::error_code> create_folder(const std::filesystem::path& path);

// Removes path and everything below it; a link is removed, never followed.
// Nothing there is no failure.
[[nodiscard]] std::error_code remove_tree(const std::filesystem::path& path);

// Removes one file, link or empty folder. Nothing there is no failure.
[[nodiscard]] std::error_code remove_entry(const std::filesystem::path& path);

// Whether the folder of path, when it has the sticky bit, lets the runner
// remove the entry there: only when the entry or the folder is the runner's
// own (root may always). Failure: operation_not_permitted, as the removal
// would answer, or the system's error.
[[nodiscard]] std::error_code sticky_folder_allows_removal(const std::filesystem::path& path);

// Removes one file or link, never a folder. Failure: the system's error,
// no_such_file_or_directory included.
[[nodiscard]] std::error_code remove_file(const std::filesystem::path& path);

// Renames from onto to, replacing a file there.
[[nodiscard]] std::error_code rename_entry(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames the folder (or file) from to to, failing with file_exists when
// anything, even an empty folder, is at to already.
[[nodiscard]] std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// What is at path, links not followed. Failure: the system's error
// (no_such_file_or_directory when nothing is there).
[[nodiscard]] std::expected<EntryKind, std::error_code> entry_kind(const std::filesystem::path& path);

// Whether a file could be put under path's name now, asked before the bytes
// are fetched: no failure when an entry is there (a rename replaces it) or
// the free name fits the folder's file system. Failure: filename_too_long
// for a longer name, else looking the name up fails with the system's error.
// Creates nothing.
[[nodiscard]] std::error_code check_name_can_be_made(const std::filesystem::path& path);

// Folder descriptors for the *at calls of code that works inside one tree.
// rel is relative to the open folder dir (a full path goes with AT_FDCWD).

// Opens folder rel for use as the base of *at calls; a link at rel's last
// component is refused (ELOOP), one above it is followed.
[[nodiscard]] std::expected<UniqueFd, std::error_code> open_folder_at(int dir, const char* rel);

// Creates the one folder rel (mode 0777 less the umask); its parent must
// exist. True when made now, false when something was there.
[[nodiscard]] std::expected<bool, std::error_code> create_folder_at(int dir, const char* rel);

// Removes the file or link rel, or the empty folder rel when folder is set.
// Nothing there is no failure.
[[nodiscard]] std::error_code remove_entry_at(int dir, const char* rel, bool folder);

// True when the open folder dir holds no entry but "." and "..".
[[nodiscard]] std::expected<bool, std::error_code> folder_is_empty(int dir);

// Makes a symbolic link at link that points at target.
[[nodiscard]] std::error_code create_link(const std::filesystem::path& target, const std::filesystem::path& link);

// True when one of the folders that rel passes through below base (every
// component but the last) is a symbolic link, so that a write there would land
// outside base. Components not there yet are no link. rel is relative.
[[nodiscard]] bool passes_through_link(const std::filesystem::path& base, const std::filesystem::path& rel);

// True when path itself is a symbolic link (never followed).
[[nodiscard]] bool is_link(const std::filesystem::path& path);

}  // namespace kestravon::fs
