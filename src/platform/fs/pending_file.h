// A file written under a temporary name beside its target that takes the
// target's name only when committed and is removed otherwise, so that nobody
// finds a half-written target. Callers choose the temporary names (some are
// recognised by later clean-ups) and whether to flush before the rename; the
// writes of whole files (whole_file.h) use create_beside and place_as.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/fs/flush.h"
#include "platform/fs/unique_fd.h"

namespace kestravon::fs {

// Owns the open temporary file and its name; movable, not copyable.
class PendingFile {
 public:
  // Creates a new file (mode less the umask) under the first of
  // name_for(0) ... name_for(attempts - 1) that does not exist yet. Failure:
  // the system's error; file_exists when every name was taken.
  [[nodiscard]] static std::expected<PendingFile, std::error_code> create(
      const std::function<std::filesystem::path(int attempt)>& name_for, int attempts, unsigned mode = 0666);

  // Creates a new file (mode less the umask) in target's folder under a name
  // of the temporary-name rule (whole_file.h) that no one else can guess,
  // and holds its lock until the file is gone or renamed.
  [[nodiscard]] static std::expected<PendingFile, std::error_code> create_beside(const std::filesystem::path& target,
                                                                                 unsigned mode = 0666);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  // Closes the file if still open and removes it unless it was committed.
  ~PendingFile();

  // The open descriptor; -1 once closed.
  [[nodiscard]] int fd() const { return fd_.get(); }

  // Closes the file now and answers close(2)'s error (delayed write errors
  // surface here). Precondition: the file is still open.
  [[nodiscard]] std::error_code close();

  // Renames the file onto target, replacing it; from then on nothing is
  // removed. Failure: the system's error, and the file stays pending.
  [[nodiscard]] std::error_code commit_as(const std::filesystem::path& target);

  // Gives the file mode when it is placed: after its last byte, since a write
  // by anyone but root clears set-ID bits.
  void set_mode_when_placed(unsigned mode) { mode_when_placed_ = static_cast<int>(mode); }

  // Flushes the file to disk (unless its_own_flush is false: the caller
  // flushes the file system before anyone relies on the name), renames it
  // onto target and closes it, then flushes target's folder, or adds it to
  // flushes to be flushed later. Failure: the system's error; a file not
  // renamed stays pending.
  [[nodiscard]] std::error_code place_as(const std::filesystem::path& target, FolderFlushes* flushes = nullptr,
                                         bool its_own_flush = true);

 private:
  PendingFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

  UniqueFd fd_;
  std::filesystem::path path_;  // empty once committed (or moved from)
  int mode_when_placed_ = -1;   // none when negative
};

}  // namespace kestravon::fs
