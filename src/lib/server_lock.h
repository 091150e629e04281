// The advisory write locks of script folders: held while a command writes
// into a server's script folders, so that two processes (two windows, or a
// window and the command-line tool) never interleave their writes in one.
//
// One rule for every command: a command locks each folder it writes into,
// named by its real path (links resolved), exclusively, and every folder
// above it shared. Two commands exclude each other when one writes into a
// folder that the other writes into, lies in or holds, whatever the layout of
// the server and whichever way each command found the folder; commands on
// separate script folders do not wait for each other. A command that only
// reads a folder whole (a backup) takes the same locks shared, so it sees the
// folder before or after a writer, never between.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs/file_lock.h"

namespace kestravon {

// The refusal when another process holds the lock past the wait.
inline constexpr const char* kServerBusy =
    "Another Kestravon process is writing to this server's resources folder. Try again when it has finished.";

// How long a second writer waits for the lock before it gives up.
inline constexpr std::chrono::milliseconds kServerLockWait{2000};

// Held locks; released when the value goes (or the process ends).
class ServerLock {
 public:
  explicit ServerLock(std::vector<fs::FileLock> held) : held_(std::move(held)) {}

  // Locks newcomer, a folder no other command knows yet, exclusively as
  // well, before it is exchanged into the place of a held folder: the lock
  // of a folder goes with the folder, so the place stays held by this value
  // once the held folder has moved away. Failure: the system's error.
  [[nodiscard]] std::error_code hold_newcomer(const std::filesystem::path& newcomer);

 private:
  std::vector<fs::FileLock> held_;
};

// Takes the write locks of the folders a command writes into: a flock on each
// folder itself (exclusive) and on each folder above one (shared), so that
// every account that may write the server sees the same locks, all in one
// order of the paths so that two commands never wait for each other in a
// circle. A folder that does not exist yet is locked at the nearest folder
// above it that does; a folder above that this account cannot read goes
// without its shared lock. Waits up to wait in all for other holders.
//
// Run as root, first refuses folders that another account could change
// under it: each folder, every folder above it and every folder below it
// must belong to root and be writable neither by all nor by a group other
// than root (a folder above may be when it has the sticky bit), else
// "Refusing to write as root into <folder>: it belongs to <account>. Run
// Kestravon as the account that owns the server." (or ": accounts other
// than root may write to it. ..."), nothing locked or changed.
//
// Fails with kServerBusy, or with "Cannot lock the server's resources
// folder: " and the system's error text.
[[nodiscard]] std::expected<ServerLock, std::string> lock_script_folders(
    const std::vector<std::filesystem::path>& folders, std::chrono::milliseconds wait = kServerLockWait);

// The same for one folder.
[[nodiscard]] std::expected<ServerLock, std::string> lock_script_folder(
    const std::filesystem::path& folder, std::chrono::milliseconds wait = kServerLockWait);

// The locks of a command that reads folders whole: a shared flock on each
// folder and on each folder above one, taken as lock_script_folders takes
// them, so readers share a folder and wait for its writer. Not for folders
// this process holds the write lock of (a second lock of one folder in one
// process waits for the first). Refuses no tree; fails as lock_script_folders.
[[nodiscard]] std::expected<ServerLock, std::string> lock_folders_to_read(
    const std::vector<std::filesystem::path>& folders, std::chrono::milliseconds wait = kServerLockWait);

// The resources folder that path lies in, for commands that know only a path
// inside it (a resource folder, a file): the nearest folder above path named
// "resources" in any letter case, else the first folder above path that is no
// category folder ("[...]").
[[nodiscard]] std::filesystem::path resources_folder_above(const std::filesystem::path& path);

}  // namespace kestravon
