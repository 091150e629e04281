// Creating, removing and renaming entries on disk. Every module changes the
// file system through these (and the writers beside them), so that every
// failure is answered as a value and none is dropped on the way.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace kestravon::fs {

// Creates path and any missing parents; a folder already there is no
// failure. Failure: the system's error (a file in the way, a refusing parent).
[[nodiscard]] std::error_code create_folders(const std::filesystem::path& path);

// Creates the one folder path (its parent must exist). True when it was made
// now, false when something is already there.
[[nodiscard]] std::expected<bool, std::error_code> create_folder(const std::filesystem::path& path);

// Removes path and everything below it; a link is removed, never followed.
// Nothing there is no failure.
[[nodiscard]] std::error_code remove_tree(const std::filesystem::path& path);

// Removes one file, link or empty folder. Nothing there is no failure.
[[nodiscard]] std::error_code remove_entry(const std::filesystem::path& path);

// Removes one file or link, never a folder. Failure: the system's error,
// no_such_file_or_directory included.
[[nodiscard]] std::error_code remove_file(const std::filesystem::path& path);

// Renames from onto to, replacing a file there.
[[nodiscard]] std::error_code rename_entry(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes a symbolic link at link that points at target.
[[nodiscard]] std::error_code create_link(const std::filesystem::path& target, const std::filesystem::path& link);

// True when one of the folders that rel passes through below base (every
// component but the last) is a symbolic link, so that a write there would land
// outside base. Components not there yet are no link. rel is relative.
[[nodiscard]] bool passes_through_link(const std::filesystem::path& base, const std::filesystem::path& rel);

// True when path itself is a symbolic link (never followed).
[[nodiscard]] bool is_link(const std::filesystem::path& path);

}  // namespace kestravon::fs
