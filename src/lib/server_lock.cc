#include "lib/server_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <thread>

#include "lib/settings.h"
#include "platform/fs/file_ops.h"
#include "platform/os_error.h"
#include "platform/text/lower_case.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

constexpr std::chrono::milliseconds kRetryEvery{25};

std::string lock_failure(const std::string& cause) { return "Cannot lock the server's resources folder: " + cause; }

// FNV-1a: a stable file name for a folder path of any length.
std::string path_hash(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// The same folder named two ways (a trailing "/", a link above it) gets one lock.
std::string folder_key(const stdfs::path& resources) {
  std::error_code ec;
  stdfs::path canonical = stdfs::weakly_canonical(stdfs::absolute(resources, ec), ec);
  if (ec) canonical = resources.lexically_normal();
  std::string key = canonical.string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

ServerLock::~ServerLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<ServerLock, std::string> lock_server(const stdfs::path& resources, std::chrono::milliseconds wait) {
  const stdfs::path folder = app_data_dir() / "locks";
  if (const std::error_code ec = fs::create_folders(folder)) return std::unexpected(lock_failure(os_error_text(ec)));
  const stdfs::path file = folder / ("server-" + path_hash(folder_key(resources)) + ".lock");
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(lock_failure(os_error_text_errno()));
  ServerLock lock(fd);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(lock_failure(os_error_text_errno()));
    if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(std::string(kServerBusy));
    std::this_thread::sleep_for(kRetryEvery);
  }
}

stdfs::path resources_folder_above(const stdfs::path& path) {
  const stdfs::path absolute = path.lexically_normal();
  for (stdfs::path at = absolute.parent_path(); at.has_relative_path(); at = at.parent_path()) {
    if (to_lower_full(at.filename().string()) == "resources") return at;
  }
  stdfs::path at = absolute.parent_path();
  while (at.has_relative_path() && at.filename().string().starts_with("[")) at = at.parent_path();
  return at;
}

}  // namespace kestravon
