#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <utility>

#include "platform/fs/replaced_files.h"
#include "platform/parallel_for.h"

namespace kestravon::fs {

namespace {

// At most this many are held, and never more than a quarter of the
// descriptors the process may open.
constexpr std::size_t kMostHeld = 4096;

std::size_t descriptor_share() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostHeld;
  return std::min<std::size_t>(kMostHeld, static_cast<std::size_t>(limit.rlim_cur / 4));
}

}  // namespace

ReplacedFiles::ReplacedFiles() : limit_(descriptor_share()) {}

ReplacedFiles::~ReplacedFiles() { release(); }

UniqueFd ReplacedFiles::reference(const std::filesystem::path& path) {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (held_.size() >= limit_) return UniqueFd();
  }
  // A path descriptor: no read access needed, and a pipe or device is not opened.
  return UniqueFd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

void ReplacedFiles::hold(UniqueFd file) {
  if (file.get() < 0) return;
  const std::lock_guard<std::mutex> hold(lock_);
  held_.push_back(std::move(file));
}

void ReplacedFiles::release() {
  std::vector<UniqueFd> files;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    files.swap(held_);
  }
  parallel_for(files.size(), [&](std::size_t i) { files[i] = UniqueFd(); });
}

}  // namespace kestravon::fs
