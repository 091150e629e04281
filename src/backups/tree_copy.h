// Folder-tree walks of the backup store: copying a tree into another, and the
// two clearing passes that come before a restore copies a backup back.
//
// No walk follows a link below its top (the top itself may be a link to a
// folder). Entries and folder listings that cannot be read are skipped, except
// by the copy of a tree.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs/entry_identity.h"

namespace kestravon {

struct CopyTally {
  std::uint32_t files = 0;  // files and links copied
  std::uint64_t bytes = 0;  // their sizes as the walk saw them; 0 where unreadable
};

struct CopyFailure {
  std::string relative_path;  // the entry's path below the source, as text
  std::string error;          // the system's error text
};

// The folders a copy made, with the owner, group and mode each is to take
// from its original once its contents are in (a folder closed to its owner
// earlier would refuse them).
class FolderStamps {
 public:
  void add(const std::filesystem::path& folder, const std::filesystem::path& relative,
           const fs::EntryIdentity& identity);
  // Gives each folder its identity, deepest first, the one added last where
  // a folder was added twice; held_back, when set, is left for the caller
  // (a folder still to be written to or moved). Stops at the first that
  // fails, naming it by its relative path.
  [[nodiscard]] std::expected<void, CopyFailure> apply(const std::filesystem::path& held_back = {}) const;
  // The identity last added for folder.
  [[nodiscard]] std::optional<fs::EntryIdentity> identity_of(const std::filesystem::path& folder) const;
  // Flushes each folder's entries to disk. Failure: the first error.
  [[nodiscard]] std::error_code flush() const;

 private:
  struct Stamp {
    std::filesystem::path folder;
    std::string relative;
    fs::EntryIdentity identity;
  };
  std::vector<Stamp> folders_;
};

// What a copy does with named pipes, sockets and devices: a script's are no
// data and are left out; one in a backup is no copy the store made.
enum class SpecialEntries { LeaveOut, Fail };

// Copies everything below source into target (which must exist), each folder
// before its contents; stamps gets target itself (with source's identity) and
// every folder made, for the caller to apply once all copies are in. Files and
// links keep their owner, group and mode as copy_regular_file grants them.
// Named pipes, sockets and devices are left out or fail the copy as specials
// says (the failure of opening one as a file); an entry
// or folder listing that cannot be read fails the copy with its path (source
// itself for its own listing). Folders are created, errors ignored. Files are
// copied over whatever file is at the target; a link is copied as a link,
// never through it, and a link at the target is replaced rather than written
// through. The target folder itself, and spare when set, are never copied
// when they lie inside the source. skip, when set, is asked with each
// relative path and leaves out the entries for which it answers true. Stops
// at the first entry that fails.
[[nodiscard]] std::expected<CopyTally, CopyFailure> copy_tree(
    const std::filesystem::path& source, const std::filesystem::path& target, FolderStamps& stamps,
    SpecialEntries specials, const std::function<bool(const std::filesystem::path&)>& skip = {},
    const std::filesystem::path& spare = {});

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
// with ".", each at its relative path, with the folders that hold them (added
// to stamps with their identity in folder). Stops at the first entry that
// fails.
[[nodiscard]] std::expected<void, CopyFailure> copy_kept_entries(const std::filesystem::path& folder,
                                                                 const std::filesystem::path& target,
                                                                 FolderStamps& stamps);

// Moves the named pipes, sockets and devices below from to the same relative
// paths below to, where to has a folder to hold one and nothing at its path.
// Best effort: what cannot move stays.
void carry_special_entries(const std::filesystem::path& from, const std::filesystem::path& to);

// Asked before each removal of remove_tree_in_steps; answering false ends the removal
// there, as if the process had been stopped (a test seam).
using RemovalStep = std::function<bool()>;

// Opens folder and every folder below it that is this process's user's to
// that user (links never followed), so a tree copied with closed folders can
// be removed. Errors are ignored.
void open_tree_to_owner(const std::filesystem::path& folder);

// Removes folder and everything below it, contents before the folders that
// hold them (each first opened to its owner), links never followed. Answers the first removal's error, having
// gone on with the rest; an empty code when all went.
[[nodiscard]] std::error_code remove_tree_in_steps(const std::filesystem::path& folder, const RemovalStep& proceed);

}  // namespace kestravon
