#include "lib/server_lock.h"

#include <unistd.h>

#include <map>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/fs/folder_identity.h"
#include "platform/fs/folder_trust.h"
#include "platform/os_error.h"
#include "platform/parallel_for.h"
#include "platform/text/lossy_path.h"
#include "platform/text/lower_case.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

constexpr std::chrono::milliseconds kRetryEvery{25};

std::string lock_failure(const std::string& cause) { return "Cannot lock the server's resources folder: " + cause; }

// The folder that carries the lock of real: real itself, or for a folder not
// there yet the nearest folder above it that is (locked as real would be, so
// two commands making the same new folder exclude each other).
stdfs::path lock_holder(const stdfs::path& real) {
  std::error_code ec;
  stdfs::path at = real;
  while (!stdfs::is_directory(at, ec) && at != at.parent_path()) at = at.parent_path();
  return at;
}

// Each folder in mode, each folder above one shared (unless it is itself
// one of the folders), in the order of the path texts.
std::map<std::string, fs::LockMode> wanted_locks(const std::vector<stdfs::path>& folders, fs::LockMode mode) {
  // Resolved side by side: each path is asked of the file system part by part.
  std::vector<stdfs::path> holders(folders.size());
  // The same folder named two ways (a trailing "/", a link) gets one lock.
  parallel_for(folders.size(), [&](std::size_t i) { holders[i] = lock_holder(fs::real_path(folders[i])); });
  std::map<std::string, fs::LockMode> wanted;
  for (const stdfs::path& real : holders) {
    wanted[real.native()] = mode;
    for (stdfs::path above = real.parent_path(); !above.empty(); above = above.parent_path()) {
      wanted.try_emplace(above.native(), fs::LockMode::Shared);
      if (above == above.parent_path()) break;
    }
  }
  return wanted;
}

// Root writing where another account may rename or replace folders would
// write wherever that account steers it: such a tree is refused outright.
std::optional<std::string> root_refusal(const std::vector<stdfs::path>& folders) {
  if (::geteuid() != 0) return std::nullopt;
  // Every tree is walked: side by side, the first refused in order answered.
  FirstFailure<fs::UntrustedFolder> first;
  parallel_for(folders.size(), [&](std::size_t i) {
    if (i > first.index()) return;
    if (auto bad = fs::first_untrusted_folder(folders[i], fs::TrustReach::PathAndTree)) first.record(i, *bad);
  });
  if (const auto& bad = first.failure()) {
    const std::string why = bad->others_write ? "accounts other than root may write to it"
                                              : "it belongs to " + fs::account_name(bad->owner);
    return "Refusing to write as root into " + lossy_path_text(bad->folder) + ": " + why +
           ". Run Kestravon as the account that owns the server.";
  }
  return std::nullopt;
}

// Takes the locks of folders (each in mode, each folder above shared), waiting
// up to wait in all.
std::expected<ServerLock, std::string> take_locks(const std::vector<stdfs::path>& folders, fs::LockMode folder_mode,
                                                  std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::vector<fs::FileLock> held;
  // Held locks stay held while a later one is waited for: every process takes
  // them in the same order, so the holder of the later one never waits for us.
  for (const auto& [key, mode] : wanted_locks(folders, folder_mode)) {
    for (;;) {
      auto lock = fs::try_lock_folder(key, mode);
      if (lock) {
        held.push_back(std::move(*lock));
        break;
      }
      // A folder above that this account may not read keeps no one out of
      // the folders below it that it can reach: its shared lock is left out.
      if (mode == fs::LockMode::Shared && lock.error() == std::errc::permission_denied) break;
      if (lock.error() != std::errc::operation_would_block)
        return std::unexpected(lock_failure(os_error_text(lock.error())));
      if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(std::string(kServerBusy));
      std::this_thread::sleep_for(kRetryEvery);
    }
  }
  return ServerLock(std::move(held));
}

}  // namespace

std::expected<ServerLock, std::string> lock_script_folders(const std::vector<stdfs::path>& folders,
                                                           std::chrono::milliseconds wait) {
  if (auto refusal = root_refusal(folders)) return std::unexpected(std::move(*refusal));
  return take_locks(folders, fs::LockMode::Exclusive, wait);
}

std::expected<ServerLock, std::string> lock_folders_to_read(const std::vector<stdfs::path>& folders,
                                                            std::chrono::milliseconds wait) {
  return take_locks(folders, fs::LockMode::Shared, wait);
}

std::error_code ServerLock::hold_newcomer(const stdfs::path& newcomer) {
  auto lock = fs::try_lock_folder(newcomer, fs::LockMode::Exclusive);
  if (!lock) return lock.error();
  held_.push_back(std::move(*lock));
  return {};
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
