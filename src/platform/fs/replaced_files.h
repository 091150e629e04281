// The files that a batch of writes replaced, held open past their rename.
// A replaced file's space is given back when its last reference goes, and on
// a disk that discards freed blocks that waits for the disk. Held here, the
// space of every replaced file is given back side by side once the batch is
// placed, instead of one file at a time inside each rename.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/fs/unique_fd.h"

namespace kestravon::fs {

class ReplacedFiles {
 public:
  ReplacedFiles();
  ReplacedFiles(const ReplacedFiles&) = delete;
  ReplacedFiles& operator=(const ReplacedFiles&) = delete;
  ~ReplacedFiles();

  // A reference to the file now at path (a link itself, never followed), to
  // be held once path has been replaced; none when nothing is there, or when
  // holding more would take descriptors the process may need.
  [[nodiscard]] UniqueFd reference(const std::filesystem::path& path);

  // Keeps file until release(). Threads may hold at once.
  void hold(UniqueFd file);

  // Lets go of every file held, on several threads.
  void release();

 private:
  std::mutex lock_;
  std::vector<UniqueFd> held_;
  std::size_t limit_ = 0;
};

}  // namespace kestravon::fs
