// Advisory locks on lock files (flock): held by an open descriptor, released
// when its owner goes or the process ends, so a killed holder never leaves a
// lock behind. Other processes see the lock; so does another open of the same
// file in this process.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/fs/unique_fd.h"

namespace kestravon::fs {

enum class LockMode { Shared, Exclusive };

// A lock held on one lock file.
class FileLock {
 public:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

// Whether try_lock_file may make the lock file.
enum class LockFileCreation { Create, ExistingOnly };

// Opens the lock file at path (never through a link; made with mode 0600 when
// creation allows) and takes its lock in mode without waiting. The file that
// is locked is still the one at path when this answers (a holder that
// removes its file after use cannot hand out a lock on a removed file).
// Failure: the system's error; operation_would_block while another holds it
// in a mode that excludes this one, no_such_file_or_directory when the file
// is missing and may not be made, too_many_symbolic_link_levels for a link.
[[nodiscard]] std::expected<FileLock, std::error_code> try_lock_file(const std::filesystem::path& path, LockMode mode,
                                                                     LockFileCreation creation);

// Takes the lock of the folder at path itself (flock on the folder, opened
// read-only and never through a link at its last component) in mode without
// waiting, so every account that can read the folder sees one lock. The
// folder locked is still the one at path when this answers (one swapped away
// meanwhile hands out no lock on what is no longer there). Failure: as
// try_lock_file; not_a_directory for anything but a folder.
[[nodiscard]] std::expected<FileLock, std::error_code> try_lock_folder(const std::filesystem::path& path,
                                                                       LockMode mode);

}  // namespace kestravon::fs
