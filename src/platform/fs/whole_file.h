// Writing a file whole: the one way a file is created or replaced. The bytes
// go to a private temporary file beside the target, which takes the installed
// file's permission bits, owner, group, ACL and extended attributes, is
// flushed to disk and renamed over the target; the folder is flushed after.
// A failure or a kill leaves the target as it was, never cut. A file in
// place is never opened for writing.
//
// A single write does all of that itself. A WriteBatch holds what many
// writes of one command share, and promises the same of each file with
// fewer waits for the disk, in this order: the batch's sources are put on
// disk by one flush of their file system (flush_sources); each write clears
// its folder of dead temporaries the first time the batch meets the folder,
// flushes its own file (unless the sources' flush covered it) and renames it
// into place; finish() lets go of the replaced files side by side and then
// flushes every folder that gained names, once each. A kill at any point
// leaves each target old or new, and at most the one temporary file of each
// write under way, which the next write into that folder removes.
//
// Temporary names are ".kestravon-tmp-" and 16 random hex digits. The file
// is made without a name, locked (flock) by its writer and only then given
// its temporary name, so that a file of that name whose lock can be taken
// belongs to a dead writer, whatever its size; it is renamed while still
// locked. Where the file system cannot make a file without a name, the name
// gets a final "~" and the file is locked right after it is made: such a
// file, when empty, may be a live writer's that has not locked it yet, and
// stays. The names hold nothing of the target's, so that no scan takes one
// for a script or conflict file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/fs/flush.h"
#include "platform/fs/pending_file.h"
#include "platform/fs/replaced_files.h"

namespace kestravon::fs {

inline constexpr std::string_view kTemporaryPrefix = ".kestravon-tmp-";
// The end of a temporary name whose file was named before it was locked.
inline constexpr std::string_view kUnlockedMark = "~";

// True for a name of the temporary-name rule.
[[nodiscard]] bool is_temporary_name(std::string_view name);

// Removes from folder the temporary files whose writers are gone: regular
// files of the rule (never links) whose lock can be taken and that belong to
// the runner (root clears every account's). An empty one named with the
// final "~" stays: its writer may not have locked it yet. Failures are
// skipped quietly.
void clear_dead_temporaries(const std::filesystem::path& folder);

// What a single write takes its attributes from; everything a batch of
// writes shares lives in WriteBatch.
struct WriteOptions {
  // The installed file whose attributes the new file takes; empty for the
  // target itself. With no regular file there the file is new: its creation
  // mode less the umask and, when the runner is root, the folder owner's
  // user and group.
  std::filesystem::path like;
};

// The temporary file of a write streamed by the caller, with its attributes
// in place (a new file starts from new_mode): the caller writes its bytes and
// ends with place_as(target). The folder must exist.
// Failure: the system's error; target unchanged.
[[nodiscard]] std::expected<PendingFile, std::error_code> begin_file_whole(const std::filesystem::path& target,
                                                                           unsigned new_mode,
                                                                           const WriteOptions& options = {});

// Creates or replaces target with content. A new file starts from mode 0666.
// The folder must exist. Failure: the system's error; target unchanged.
[[nodiscard]] std::error_code write_file_whole(const std::filesystem::path& target, std::string_view content,
                                               const WriteOptions& options = {});

// Creates or replaces target with a copy of the regular file from (not a link;
// anything else fails with invalid_argument). A new file starts from from's
// permission bits. Answers the bytes copied. Test builds honour
// KESTRAVON_TEST_COPY_LIMIT: past the bytes it names the copy fails as a
// file-size limit would. Failure: the system's error; target unchanged.
[[nodiscard]] std::expected<std::uint64_t, std::error_code> copy_file_whole(const std::filesystem::path& from,
                                                                            const std::filesystem::path& target,
                                                                            const WriteOptions& options = {});

// Moves the regular file from, which this run wrote and nothing reads again,
// onto target: it takes the attributes as a copy would, is flushed, and is
// renamed. Failure: the system's error (cross_device_link across file
// systems, where the caller copies instead); target unchanged.
[[nodiscard]] std::error_code move_file_whole(const std::filesystem::path& from, const std::filesystem::path& target,
                                              const WriteOptions& options = {});

// The writes of one command, sharing their flushes and the files they
// replaced (see the top of this header). Threads may write at once.
class WriteBatch {
 public:
  enum class Durability : std::uint8_t {
    // Every file and folder is flushed: files before their rename, folders
    // by finish().
    kFlushed,
    // New files in a private folder that no one relies on yet: the caller
    // flushes their file system afterwards, so neither files nor folders
    // are flushed here.
    kFileSystemFlushFollows,
  };

  explicit WriteBatch(Durability durability = Durability::kFlushed) : durability_(durability) {}
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;

  // Flushes the file system that holds folder once, so that the files below
  // it that this run wrote are on disk: a move from there is then not
  // flushed again. False when the flush failed; each move flushes its file.
  bool flush_sources(const std::filesystem::path& folder);
  [[nodiscard]] bool sources_flushed() const { return sources_flushed_; }

  // As write_file_whole, copy_file_whole and move_file_whole, the folder
  // flushed by finish(). A move's source must lie below the folder given to
  // flush_sources, when it was called.
  [[nodiscard]] std::error_code write(const std::filesystem::path& target, std::string_view content,
                                      const WriteOptions& options = {});
  [[nodiscard]] std::expected<std::uint64_t, std::error_code> copy(const std::filesystem::path& from,
                                                                   const std::filesystem::path& target,
                                                                   const WriteOptions& options = {});
  [[nodiscard]] std::error_code move(const std::filesystem::path& from, const std::filesystem::path& target,
                                     const WriteOptions& options = {});

  // Creates path with its missing parents (create_folders), the folders
  // that gained names flushed by finish().
  [[nodiscard]] std::error_code create_folders(const std::filesystem::path& path);

  // A name was made in folder outside the batch (a folder renamed in): it
  // is flushed by finish().
  void gained_name(const std::filesystem::path& folder);

  // Lets go of the files replaced, side by side, then flushes each folder
  // once. The first failure of a flush is answered after the rest were tried.
  [[nodiscard]] std::error_code finish();

 private:
  friend struct BatchAccess;
  Durability durability_;
  bool sources_flushed_ = false;
  FolderFlushes flushes_;
  ReplacedFiles replaced_;
};

}  // namespace kestravon::fs
