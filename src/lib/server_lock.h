// The advisory write lock of one server: held while a command writes into the
// server's resources folder, so that two processes (two windows, or a window
// and the command-line tool) never interleave their writes there.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>

namespace kestravon {

// The refusal when another process holds the lock past the wait.
inline constexpr const char* kServerBusy =
    "Another Kestravon process is writing to this server's resources folder. Try again when it has finished.";

// How long a second writer waits for the lock before it gives up.
inline constexpr std::chrono::milliseconds kServerLockWait{2000};

// A held lock; released when the value goes (or the process ends).
class ServerLock {
 public:
  explicit ServerLock(int fd) : fd_(fd) {}
  ServerLock(ServerLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ServerLock(const ServerLock&) = delete;
  ServerLock& operator=(const ServerLock&) = delete;
  ServerLock& operator=(ServerLock&&) = delete;
  ~ServerLock();

 private:
  int fd_;
};

// Takes the lock of the server whose resources folder is resources: a flock
// on "locks/server-<hash of the folder's full path>.lock" in the settings
// folder. Waits up to wait for another holder. Fails with kServerBusy, or with
// "Cannot lock the server's resources folder: " and the system's error text.
[[nodiscard]] std::expected<ServerLock, std::string> lock_server(const std::filesystem::path& resources,
                                                                std::chrono::milliseconds wait = kServerLockWait);

// The resources folder that path lies in, for commands that know only a path
// inside it (a resource folder, a file): the nearest folder above path named
// "resources" in any letter case, else the first folder above path that is no
// category folder ("[...]").
[[nodiscard]] std::filesystem::path resources_folder_above(const std::filesystem::path& path);

}  // namespace kestravon
