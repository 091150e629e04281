// Folder-tree walks of the backup store: copying a tree into another, and the
// two clearing passes that come before a restore copies a backup back.
//
// No walk follows a link below its top (the top itself may be a link to a
// folder). Entries and folder listings that cannot be read are skipped.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace kestravon {

struct CopyTally {
  std::uint32_t files = 0;  // files and links copied
  std::uint64_t bytes = 0;  // their sizes as the walk saw them; 0 where unreadable
};

struct CopyFailure {
  std::string relative_path;  // the entry's path below the source, as text
  std::string error;          // the system's error text
};

// Copies everything below source into target (which must exist), each folder
// before its contents. Folders are created, errors ignored. Files are copied
// over whatever file is at the target; a link is copied as a link, never
// through it, and a link at the target is replaced rather than written
// through. The target folder itself, and spare when set, are never copied
// when they lie inside the source. skip, when set, is asked with each
// relative path and leaves out the entries for which it answers true. Stops
// at the first file that fails.
[[nodiscard]] std::expected<CopyTally, CopyFailure> copy_tree(
    const std::filesystem::path& source, const std::filesystem::path& target,
    const std::function<bool(const std::filesystem::path&)>& skip = {}, const std::filesystem::path& spare = {});

// Deletes every file below folder that is neither a folder nor a link and
// whose name does not begin with "."; enters every folder, hidden ones too,
// except spare (when it lies below folder), which is left whole.
// Errors are ignored.
void delete_plain_files(const std::filesystem::path& folder, const std::filesystem::path& spare = {});

// Removes every empty folder below folder, deepest first, so folders emptied
// by that removal go too. Links and spare are left alone. Errors are ignored.
void remove_empty_folders(const std::filesystem::path& folder, const std::filesystem::path& spare = {});

// The number of files and links below folder (folders themselves are not
// counted), leaving out the entries for which skip answers true.
[[nodiscard]] std::uint64_t count_files(const std::filesystem::path& folder,
                                        const std::function<bool(const std::filesystem::path&)>& skip = {});

// Copies into target (which must exist) what the two clearing passes above
// would leave of folder: links (as links) and files whose own name begins
// with ".", each at its relative path, with the folders that hold them. Stops
// at the first entry that fails.
[[nodiscard]] std::expected<void, CopyFailure> copy_kept_entries(const std::filesystem::path& folder,
                                                                 const std::filesystem::path& target);

// Asked before each removal of remove_tree_in_steps; answering false ends the removal
// there, as if the process had been stopped (a test seam).
using RemovalStep = std::function<bool()>;

// Removes folder and everything below it, contents before the folders that
// hold them, links never followed. Answers the first removal's error, having
// gone on with the rest; an empty code when all went.
[[nodiscard]] std::error_code remove_tree_in_steps(const std::filesystem::path& folder, const RemovalStep& proceed);

}  // namespace kestravon
