// Writing a file whole: the one way a file is created or replaced. The bytes
// go to a private temporary file beside the target, which takes the installed
// file's permission bits, owner, group, ACL and extended attributes, is
// flushed to disk and renamed over the target; the folder is flushed after.
// A failure or a kill leaves the target as it was, never cut. A file in
// place is never opened for writing.
//
// Temporary names are ".kestravon-tmp-" and 16 random hex digits, created
// exclusively with a mode no wider than the file's final one, and locked
// (flock) by their writer until renamed. They hold nothing of the target's
// name, so that no scan takes one for a script or conflict file. Each write
// first clears its folder of the temporaries that dead runs left there.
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

// True for a name of the temporary-name rule.
[[nodiscard]] bool is_temporary_name(std::string_view name);

// Removes from folder the temporary files whose writers are gone: regular
// files of the rule (never links), holding bytes, whose lock can be taken,
// and that belong to the runner (root clears every account's). An empty one
// stays: its writer may not have locked it yet. Failures are skipped quietly.
void clear_dead_temporaries(const std::filesystem::path& folder);

struct WriteOptions {
  // The installed file whose attributes the new file takes; empty for the
  // target itself. With no regular file there the file is new: its creation
  // mode less the umask and, when the runner is root, the folder owner's
  // user and group.
  std::filesystem::path like;
  // Collects the folder to be flushed once by the caller (and cleared of dead
  // temporaries once); null: cleared and flushed by this write itself.
  FolderFlushes* flushes = nullptr;
  // For a move: the source's bytes are on disk already (its file system was
  // flushed after they were written), so they are not flushed again.
  bool source_flushed = false;
  // A new file in a private folder that no one relies on yet: the caller
  // flushes its file system before it does, so the file is not flushed on
  // its own (its folder still goes to flushes).
  bool file_system_flush_follows = false;
  // Where a copy or move keeps the file it replaced, to be let go of with
  // the batch's others; null: let go of by the rename itself.
  ReplacedFiles* replaced = nullptr;
};

// The temporary file of a write streamed by the caller, with its attributes
// in place (a new file starts from new_mode): the caller writes its bytes and
// ends with place_as(target, options.flushes). The folder must exist.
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

}  // namespace kestravon::fs
