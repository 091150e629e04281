// The flushes a piece of code makes, as test builds record them: each line
// "file NAME", "folder PATH" or "file-system PATH", in order.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace kestravon::test {

// Records the flushes made while it lives into a file in folder, afresh.
class FlushTrace {
 public:
  explicit FlushTrace(const std::filesystem::path& folder);

  // The lines recorded so far; clear() starts afresh.
  [[nodiscard]] std::vector<std::string> lines() const;
  void clear() const;

 private:
  std::filesystem::path log_;
  ScopedEnv env_;
};

}  // namespace kestravon::test
