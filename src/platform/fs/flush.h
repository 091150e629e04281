// Putting written data on disk for good, so that a power cut cannot undo a
// rename that was reported done: a file's bytes are flushed before it takes
// its name, the folder that holds the name after. Where many files are
// placed, the folders are collected and each is flushed once at the end.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace kestravon::fs {

// Flushes the open file fd's data (not its access times) to disk. name: the
// file's name, where fd was opened under none (test builds' trace shows it).
[[nodiscard]] std::error_code flush_file(int fd, const std::filesystem::path& name = {});

// Flushes the folder at path, so that the names created, renamed or removed
// in it last. Failure: the system's error.
[[nodiscard]] std::error_code flush_folder(const std::filesystem::path& path);

// Flushes everything written on the file system that holds path, once: the
// cheap way to make a whole tree of new files durable before renaming it.
[[nodiscard]] std::error_code flush_file_system(const std::filesystem::path& path);

// Writes back what is waiting to be written on the file system that holds
// path, and waits for it: no step of durability (nothing relies on it, and
// the trace leaves it out), only a head start for the flush that follows.
void write_back_early(const std::filesystem::path& path);

// The folders one command wrote names into, each flushed once by flush().
// Files placed from several threads may add at once.
class FolderFlushes {
 public:
  // Answers true when folder is new to the batch.
  bool add(const std::filesystem::path& folder);
  // Flushes every folder added since the last flush, once each; where more
  // than a few dozen lie on one file system, that file system is flushed
  // once instead. The first failure is answered after the rest were still
  // tried.
  [[nodiscard]] std::error_code flush();

 private:
  std::mutex lock_;
  std::set<std::filesystem::path> folders_;
};

}  // namespace kestravon::fs
