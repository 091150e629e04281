#include "lib/server_lock.h"

#include <cstdint>
#include <cstdio>
#include <map>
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

// The same folder named two ways (a trailing "/", a link above it or at it)
// gets one lock.
stdfs::path real_path(const stdfs::path& folder) {
  std::error_code ec;
  const stdfs::path absolute = stdfs::absolute(folder.empty() ? stdfs::path(".") : folder, ec);
  stdfs::path real = stdfs::weakly_canonical(absolute, ec);
  if (ec || real.empty()) real = absolute.lexically_normal();
  std::string text = real.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Each folder exclusive, each folder above one shared (unless it is itself
// one of the folders), in the order of the path texts.
std::map<std::string, fs::LockMode> wanted_locks(const std::vector<stdfs::path>& folders) {
  std::map<std::string, fs::LockMode> wanted;
  for (const stdfs::path& folder : folders) {
    const stdfs::path real = real_path(folder);
    wanted[real.native()] = fs::LockMode::Exclusive;
    for (stdfs::path above = real.parent_path(); !above.empty(); above = above.parent_path()) {
      wanted.try_emplace(above.native(), fs::LockMode::Shared);
      if (above == above.parent_path()) break;
    }
  }
  return wanted;
}

}  // namespace

std::expected<ServerLock, std::string> lock_script_folders(const std::vector<stdfs::path>& folders,
                                                           std::chrono::milliseconds wait) {
  const stdfs::path lock_folder = app_data_dir() / "locks";
  if (const std::error_code ec = fs::create_folders(lock_folder))
    return std::unexpected(lock_failure(os_error_text(ec)));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::vector<fs::FileLock> held;
  // Held locks stay held while a later one is waited for: every process takes
  // them in the same order, so the holder of the later one never waits for us.
  for (const auto& [key, mode] : wanted_locks(folders)) {
    const stdfs::path file = lock_folder / ("folder-" + path_hash(key) + ".lock");
    for (;;) {
      auto lock = fs::try_lock_file(file, mode, fs::LockFileCreation::Create);
      if (lock) {
        held.push_back(std::move(*lock));
        break;
      }
      if (lock.error() != std::errc::operation_would_block)
        return std::unexpected(lock_failure(os_error_text(lock.error())));
      if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(std::string(kServerBusy));
      std::this_thread::sleep_for(kRetryEvery);
    }
  }
  return ServerLock(std::move(held));
}

std::expected<ServerLock, std::string> lock_script_folder(const stdfs::path& folder, std::chrono::milliseconds wait) {
  return lock_script_folders({folder}, wait);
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
