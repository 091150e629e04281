#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fs/flush.h"
#include "platform/fs/unique_fd.h"
#include "platform/os_error.h"
#include "platform/parallel_for.h"

namespace kestravon::fs {

namespace {

// Beyond this many folders of one file system, that file system is flushed once instead.
constexpr std::size_t kMostFoldersFlushedOneByOne = 32;

// Test builds record each flush, one line each ("file NAME", "folder PATH",
// "file-system PATH"), in the file KESTRAVON_TEST_FLUSH_TRACE names.
void trace(const char* kind, const std::string& what) {
#ifdef KESTRAVON_TEST_SEAMS
  const char* log = std::getenv("KESTRAVON_TEST_FLUSH_TRACE");
  if (log == nullptr || *log == '\0') return;
  const UniqueFd out(::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (out.get() < 0) return;
  static_cast<void>(write_all(out.get(), std::string(kind) + " " + what + "\n"));
#else
  static_cast<void>(kind);
  static_cast<void>(what);
#endif
}

// The name a descriptor was opened under, for the trace.
std::string name_of(int fd) {
#ifdef KESTRAVON_TEST_SEAMS
  char buffer[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
#else
  static_cast<void>(fd);
#endif
  return {};
}

// syncfs of the file system that holds path.
std::error_code sync_file_system(const std::filesystem::path& path) {
  const UniqueFd any(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (any.get() < 0) return last_error();
  if (::syncfs(any.get()) != 0) return last_error();
  return {};
}

}  // namespace

std::error_code flush_file(int fd, const std::filesystem::path& name) {
  trace("file", name.empty() ? name_of(fd) : name.string());
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

std::error_code flush_folder(const std::filesystem::path& path) {
  trace("folder", path.string());
  const UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return last_error();
  while (::fsync(dir.get()) != 0) {
    // Some file systems cannot flush a folder and keep names safe otherwise.
    if (errno == EINVAL) return {};
    if (errno != EINTR) return last_error();
  }
  return {};
}

std::error_code flush_file_system(const std::filesystem::path& path) {
  trace("file-system", path.string());
  return sync_file_system(path);
}

void write_back_early(const std::filesystem::path& path) { static_cast<void>(sync_file_system(path)); }

bool FolderFlushes::add(const std::filesystem::path& folder) {
  std::filesystem::path normal = folder.lexically_normal();
  if (normal.has_parent_path() && !normal.has_filename()) normal = normal.parent_path();
  const std::lock_guard<std::mutex> hold(lock_);
  return folders_.insert(std::move(normal)).second;
}

std::error_code FolderFlushes::flush() {
  const std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::filesystem::path> folders(folders_.begin(), folders_.end());
  folders_.clear();
  // Many folders of one file system are flushed by one flush of that file
  // system: the names they gained go with it, where each folder's own flush
  // would wait for the disk on its own.
  if (folders.size() > kMostFoldersFlushedOneByOne) {
    std::vector<dev_t> devices(folders.size());
    std::vector<std::uint8_t> known(folders.size(), 0);
    parallel_for(folders.size(), [&](std::size_t i) {
      struct stat st {};
      known[i] = ::stat(folders[i].c_str(), &st) == 0 ? 1 : 0;
      devices[i] = st.st_dev;
    });
    std::map<dev_t, std::vector<std::size_t>> by_device;
    for (std::size_t i = 0; i < folders.size(); ++i) {
      if (known[i]) by_device[devices[i]].push_back(i);
    }
    std::vector<std::uint8_t> covered(folders.size(), 0);
    for (const auto& [device, members] : by_device) {
      // Where that fails, each folder is flushed on its own and answers for itself.
      if (members.size() <= kMostFoldersFlushedOneByOne || flush_file_system(folders[members.front()])) continue;
      for (const std::size_t i : members) covered[i] = 1;
    }
    std::vector<std::filesystem::path> rest;
    for (std::size_t i = 0; i < folders.size(); ++i) {
      if (!covered[i]) rest.push_back(std::move(folders[i]));
    }
    folders = std::move(rest);
  }
  std::error_code first;
  for (const std::filesystem::path& folder : folders) {
    if (const std::error_code ec = flush_folder(folder); ec && !first) first = ec;
  }
  return first;
}

}  // namespace kestravon::fs
