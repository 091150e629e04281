#include "backups/staged_restore.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "backups/backup_metadata.h"
#include "backups/tree_copy.h"
#include "platform/fs/dir_listing.h"
#include "platform/fs/entry_identity.h"
#include "platform/fs/file_lock.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/flush.h"
#include "platform/fs/folder_exchange.h"
#include "platform/fs/folder_identity.h"
#include "platform/os_error.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kUnchanged = "; the script folder was left unchanged";
constexpr int kStagingAttempts = 100;
constexpr const char* kStagingMark = ".kestravon-restore-";
constexpr const char* kStagingLock = "lock";
constexpr const char* kStagingTree = "tree";

// True when inner is outer or lies below it, component by component.
bool within(const stdfs::path& inner, const stdfs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

std::string unchanged(std::string message) { return message.append(kUnchanged); }

// The staging names of the script folder real, in its parent:
// ".NAME.kestravon-restore-<pid>-<n>".
std::string staging_prefix(const stdfs::path& real) { return "." + real.filename().string() + kStagingMark; }

// True when name is one of the staging names that start with prefix (what
// follows holds no "." and so cannot be the staging name of another script).
bool is_staging_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return name.substr(prefix.size()).find('.') == std::string_view::npos;
}

// A staging folder beside the script folder while a restore builds the new
// tree: it holds the lock file, locked for as long as the restore runs, and
// the tree. Removed with everything in it when the value goes.
class Staging {
 public:
  Staging(stdfs::path folder, fs::FileLock lock) : folder_(std::move(folder)), lock_(std::move(lock)) {}
  Staging(Staging&& other) noexcept : folder_(std::exchange(other.folder_, {})), lock_(std::move(other.lock_)) {}
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  Staging& operator=(Staging&&) = delete;
  // The lock is let go after the folder is gone, so no later restore takes
  // the folder for a leftover while it is still being removed.
  ~Staging() {
    if (folder_.empty()) return;
    open_tree_to_owner(folder_);
    static_cast<void>(fs::remove_tree(folder_));
  }
  [[nodiscard]] stdfs::path tree() const { return folder_ / kStagingTree; }

 private:
  stdfs::path folder_;
  fs::FileLock lock_;
};

// Removes the staging folders of earlier restores of real whose restore is
// gone: those whose lock file can be locked, or that have none (left by a
// build that made no lock file). Held ones stay; links are never followed.
void remove_dead_stagings(const stdfs::path& real) {
  const std::string prefix = staging_prefix(real);
  const auto entries = fs::list_dir(real.parent_path());
  if (!entries) return;
  for (const fs::DirEntry& entry : *entries) {
    if (entry.kind != fs::EntryKind::Directory || !is_staging_name(entry.name, prefix)) continue;
    const stdfs::path folder = real.parent_path() / entry.name;
    auto lock = fs::try_lock_file(folder / kStagingLock, fs::LockMode::Exclusive, fs::LockFileCreation::ExistingOnly);
    const bool dead = lock.has_value() || lock.error() == std::errc::no_such_file_or_directory ||
                      lock.error() == std::errc::too_many_symbolic_link_levels;
    // Tidying: what cannot be removed now is tried again by the next restore.
    if (!dead) continue;
    open_tree_to_owner(folder);
    static_cast<void>(fs::remove_tree(folder));
  }
}

// A fresh staging folder beside real, its lock held. Hidden, so the folder
// searches pass over it, and without a manifest at its top, so the game
// server takes it for no resource.
std::expected<Staging, std::string> make_staging(const stdfs::path& real) {
  const std::string base = staging_prefix(real) + std::to_string(::getpid());
  for (int n = 0; n < kStagingAttempts; ++n) {
    const stdfs::path candidate = real.parent_path() / (base + "-" + std::to_string(n));
    const auto made = fs::create_folder(candidate);
    if (!made && made.error() != std::errc::file_exists) return std::unexpected(os_error_text(made.error()));
    if (!made || !*made) continue;
    auto lock = fs::try_lock_file(candidate / kStagingLock, fs::LockMode::Exclusive, fs::LockFileCreation::Create);
    if (!lock) {
      static_cast<void>(fs::remove_tree(candidate));
      return std::unexpected(os_error_text(lock.error()));
    }
    Staging staging(candidate, std::move(*lock));
    if (const auto tree = fs::create_folder(staging.tree()); !tree || !*tree)
      return std::unexpected(os_error_text(tree ? std::make_error_code(std::errc::file_exists) : tree.error()));
    return staging;
  }
  return std::unexpected(os_error_text(std::make_error_code(std::errc::file_exists)));
}

}  // namespace

bool folders_overlap(const stdfs::path& a, const stdfs::path& b) {
  // An empty path is the working folder, which is where an empty setting puts the backups.
  const stdfs::path ra = fs::real_path(a);
  const stdfs::path rb = fs::real_path(b);
  return within(ra, rb) || within(rb, ra);
}

std::expected<void, std::string> restore_by_exchange(const stdfs::path& backup_folder, const stdfs::path& script,
                                                     ServerLock& lock, const RestoreStage& reached) {
  // A script folder that is a link is restored where the link leads.
  std::error_code ec;
  const stdfs::path real = stdfs::canonical(script, ec);
  if (ec) return std::unexpected(unchanged("Failed to restore: " + os_error_text(ec)));

  remove_dead_stagings(real);
  auto staging = make_staging(real);
  if (!staging) return std::unexpected(unchanged("Failed to prepare the restore: " + staging.error()));
  const stdfs::path tree = staging->tree();
  const auto fail = [](std::string message) { return std::unexpected(unchanged(std::move(message))); };

  // What the folder keeps goes in first, so the backup's copy replaces it
  // wherever both have a path, and stops at the same conflicts.
  FolderStamps stamps;
  if (auto kept = copy_kept_entries(real, tree, stamps); !kept)
    return fail("Failed to restore " + kept.error().relative_path + ": " + kept.error().error);
  auto copied = copy_tree(backup_folder, tree, stamps, SpecialEntries::Fail,
                          [](const stdfs::path& relative) { return relative.native() == kBackupMetadataName; });
  if (!copied) return fail("Failed to restore " + copied.error().relative_path + ": " + copied.error().error);
  // Every folder, the script folder too, as it was backed up (the backup's
  // identity wins where the folder kept one of its own). The top takes its
  // own once in place: closed, it could not move.
  if (auto stamped = stamps.apply(tree); !stamped)
    return fail("Failed to restore " + stamped.error().relative_path + ": " + stamped.error().error);
  // On disk before it takes the folder's place: files at once, then each folder.
  if (std::error_code flushed = fs::flush_file_system(tree); flushed || (flushed = stamps.flush()))
    return fail("Failed to restore: " + os_error_text(flushed));

  // The lock held is on the folder that the exchange moves away: the tree
  // that takes its place is locked first, so no other command gets in
  // between.
  if (const std::error_code locked = lock.hold_newcomer(tree))
    return fail("Failed to put the restored copy in place: " + os_error_text(locked));
  // A folder closed to its owner cannot move to another folder: opened for
  // the exchange, and closed again should the exchange fail.
  const auto was = fs::read_identity(real, true);
  static_cast<void>(fs::open_folder_to_owner(real));
  if (const std::error_code swapped = fs::exchange_folders(tree, real)) {
    if (was) static_cast<void>(fs::give_identity(real, *was));
    return fail("Failed to put the restored copy in place: " + os_error_text(swapped));
  }
  // The exchange itself on disk before the old tree goes. Past the exchange
  // the restore is done; a flush that fails now cannot undo it.
  static_cast<void>(fs::flush_folder(real.parent_path()));
  if (const auto top = stamps.identity_of(tree)) static_cast<void>(fs::give_identity(real, *top));
  // Pipes, sockets and devices are no part of a backup: they stay in place.
  carry_special_entries(tree, real);
  if (reached) reached();
  // The old tree now lies in the staging folder, which goes with it; what
  // cannot be removed stays hidden there until the next restore.
  return {};
}

}  // namespace kestravon
