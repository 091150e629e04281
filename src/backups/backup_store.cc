#include "backups/backup_store.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>
#include <vector>

#include "backups/backup_metadata.h"
#include "backups/staged_restore.h"
#include "backups/tree_copy.h"
#include "lib/server_lock.h"
#include "lib/settings.h"
#include "platform/fs/entry_identity.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/flush.h"
#include "platform/fs/locked_folder.h"
#include "platform/fs/path_rules.h"
#include "platform/os_error.h"
#include "platform/text/lossy_path.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

// Far more backups of one slug in one second than any caller makes.
constexpr int kMaxSameSecondBackups = 1000;

bool something_at(const stdfs::path& path) {
  std::error_code ec;
  return stdfs::exists(stdfs::status(path, ec));
}

// The private folders of the store: a backup being built, or one being
// deleted. Each is a locked folder (fs::LockedFolder), so the next run tells a
// live one from a killed one's leftovers and removes only those.
constexpr const char* kPrivatePrefix = ".kestravon-store-";
constexpr const char* kBuiltName = "backup";

// Clears the private folders that killed runs left in the store.
void clear_dead_runs(const stdfs::path& backups) {
  static_cast<void>(fs::remove_unlocked_folders(backups, kPrivatePrefix));
}

// Lists the finished backup built (its metadata written by describe for
// each name tried) under base_id itself, or base_id + "_2", "_3", ... when an
// earlier backup took the name within the same second. The rename is the
// claim, so two backups never share one; the store's folder is flushed after.
// Answers the id.
std::expected<std::string, std::string> publish_backup(
    const stdfs::path& built, const stdfs::path& backups, const std::string& base_id,
    const std::function<std::expected<void, std::string>(const std::string&)>& describe) {
  for (int n = 1; n <= kMaxSameSecondBackups; ++n) {
    const std::string id = n == 1 ? base_id : base_id + "_" + std::to_string(n);
    if (something_at(backups / id)) continue;
    if (auto described = describe(id); !described) return std::unexpected(std::move(described.error()));
    const std::error_code moved = fs::rename_no_replace(built, backups / id);
    if (!moved) {
      if (const std::error_code flushed = fs::flush_folder(backups))
        return std::unexpected("Failed to create backup directory: " + os_error_text(flushed));
      return id;
    }
    if (moved != std::errc::file_exists && moved != std::errc::directory_not_empty)
      return std::unexpected("Failed to create backup directory: " + os_error_text(moved));
  }
  return std::unexpected("Failed to create backup directory: " +
                         os_error_text(std::make_error_code(std::errc::file_exists)));
}

// A store that is the script folder, or lies inside or around it, would take
// part in what it protects: a restore would clear the backup with the files.
std::optional<std::string> overlap_refusal(const stdfs::path& backups, const std::string& script_path) {
  if (!folders_overlap(backups, stdfs::path(script_path))) return std::nullopt;
  return "Backup location overlaps the script folder: " + script_path;
}

// Takes a backup out of the list in one step, by renaming its folder into a
// private folder of the store, then removes it there; so a removal cut short,
// even by a kill, leaves nothing that looks like a backup, and the next run
// clears what it left. A link in the store is removed, not followed.
// proceed is asked before each step (a test seam: false stops there).
std::expected<void, std::string> remove_backup_folder(const stdfs::path& backups, const std::string& id,
                                                      const RemovalStep& proceed) {
  const stdfs::path folder = backups / id;
  if (fs::is_link(folder)) {
    if (proceed && !proceed()) return {};
    if (const std::error_code removed = fs::remove_entry(folder))
      return std::unexpected("Failed to delete backup: " + os_error_text(removed));
    return {};
  }
  auto aside = fs::LockedFolder::create(backups, kPrivatePrefix);
  if (!aside) return std::unexpected("Failed to delete backup: " + os_error_text(aside.error()));
  const stdfs::path gone = aside->path() / kBuiltName;
  if (proceed && !proceed()) return {};
  // A folder closed to its owner cannot move to another folder.
  static_cast<void>(fs::open_folder_to_owner(folder));
  if (const std::error_code moved = fs::rename_no_replace(folder, gone))
    return std::unexpected("Failed to delete backup: " + os_error_text(moved));
  static_cast<void>(fs::flush_folder(backups));
  if (const std::error_code removed = remove_tree_in_steps(gone, proceed))
    return std::unexpected("Failed to delete backup: " + os_error_text(removed));
  return {};
}

// Keeps the newest `keep` backups of the slug and removes the rest. Newest
// means the latest instant created_at names, whatever offset it was written
// with (a text that names none counts as oldest), ties by the greater id. The
// backup just made is kept first; 0 keeps none, not even that one.
void prune_backups(const stdfs::path& backups, const std::string& slug, const std::string& made_id,
                   std::uint32_t keep) {
  using Instant = std::optional<std::chrono::sys_time<std::chrono::nanoseconds>>;
  struct Candidate {
    Instant at;
    std::string id;
  };
  std::vector<Candidate> others;
  bool made_listed = false;
  for (BackupInfo& info : load_backup_list(slug).backups) {
    if (info.id == made_id) {
      made_listed = true;
      continue;
    }
    others.push_back({parse_rfc3339(info.created_at), std::move(info.id)});
  }
  std::sort(others.begin(), others.end(), [](const Candidate& a, const Candidate& b) {
    if (a.at != b.at) return a.at > b.at;  // none sorts below every instant
    return a.id > b.id;
  });
  std::vector<std::string> removed;
  std::size_t kept = 0;
  if (made_listed) {
    if (keep > 0) {
      kept = 1;
    } else {
      removed.push_back(made_id);
    }
  }
  for (Candidate& c : others) {
    if (kept < keep) {
      ++kept;
    } else {
      removed.push_back(std::move(c.id));
    }
  }
  for (const std::string& id : removed) {
    if (!is_plain_component(id)) continue;
    // Pruning is tidying: a backup that stays is retried on the next backup.
    static_cast<void>(remove_backup_folder(backups, id, {}));
  }
}

}  // namespace

std::expected<BackupInfo, std::string> backup_script_folder(const std::string& script_path,
                                                            const std::string& script_slug, const std::string& reason) {
  return backup_script_folder(script_path, script_slug, reason, system_now);
}

std::expected<BackupInfo, std::string> backup_script_folder(const std::string& script_path,
                                                            const std::string& script_slug, const std::string& reason,
                                                            const Clock& clock) {
  return backup_script_folder(script_path, script_slug, reason, clock, {});
}

std::expected<BackupInfo, std::string> backup_script_folder(const std::string& script_path,
                                                            const std::string& script_slug, const std::string& reason,
                                                            const Clock& clock, const BackupStage& reached) {
  const stdfs::path source(script_path);
  // Only a folder is a script: a file backed up would be restored as a folder.
  if (!fs::is_folder(source)) return std::unexpected("Script directory not found: " + script_path);

  const AppConfig cfg = load_config();
  auto location = backups_location(cfg);
  if (!location) return std::unexpected(std::move(location.error()));
  // Checked before backups_dir creates the store, so a refusal leaves nothing behind.
  if (auto refusal = overlap_refusal(*location, script_path)) return std::unexpected(std::move(*refusal));
  auto found = backups_dir(cfg);
  if (!found) return std::unexpected(std::move(found.error()));
  const stdfs::path& backups = *found;

  const std::string base_id = script_slug + "_" + format_id_stamp(clock());
  if (!is_plain_component(base_id)) {
    return std::unexpected("Invalid script slug for a backup name: " + script_slug);
  }
  // Built in a private folder and listed by one rename once whole: a failure
  // or a kill leaves no backup folder, only a private one the next run clears.
  clear_dead_runs(backups);
  auto work = fs::LockedFolder::create(backups, kPrivatePrefix);
  if (!work) return std::unexpected("Failed to create backup directory: " + os_error_text(work.error()));
  const stdfs::path built = work->path() / kBuiltName;
  if (auto made = fs::create_folder(built); !made || !*made)
    return std::unexpected("Failed to create backup directory: " +
                           os_error_text(made ? std::make_error_code(std::errc::file_exists) : made.error()));

  // Earlier backups are not part of the script, wherever the store lies.
  FolderStamps stamps;
  auto tally = copy_tree(source, built, stamps, SpecialEntries::LeaveOut, {}, backups);
  if (!tally) return std::unexpected("Failed to copy " + tally.error().relative_path + ": " + tally.error().error);
  // Closed folders would keep a failed copy's private folder from going.
  struct OpenOnFailure {
    const stdfs::path& tree;
    bool listed = false;
    ~OpenOnFailure() {
      if (!listed) open_tree_to_owner(tree);
    }
  } open_on_failure{built};
  // The top folder takes its mode once listed: closed now, it could take
  // no metadata and make no move.
  if (auto stamped = stamps.apply(built); !stamped)
    return std::unexpected("Failed to copy " + stamped.error().relative_path + ": " + stamped.error().error);
  // The files on disk before the metadata that makes them a backup.
  if (std::error_code flushed = fs::flush_file_system(built); flushed || (flushed = stamps.flush()))
    return std::unexpected("Failed to copy " + lossy_path_text(source) + ": " + os_error_text(flushed));
  if (reached) reached("copied");

  BackupInfo info;
  info.script_slug = script_slug;
  info.script_path = script_path;
  info.created_at = format_rfc3339_local(clock());
  info.file_count = tally->files;
  info.size_bytes = tally->bytes;
  info.reason = reason;
  auto id = publish_backup(built, backups, base_id, [&](const std::string& id) -> std::expected<void, std::string> {
    info.id = id;
    info.backup_path = lossy_path_text(backups / id);
    if (auto saved = write_backup_metadata(built, info); !saved)
      return std::unexpected("Failed to save backup metadata: " + saved.error());
    if (reached) reached("described");
    return {};
  });
  if (!id) return std::unexpected(std::move(id.error()));
  open_on_failure.listed = true;
  // Listed and whole already: a top folder left at the store's private mode
  // restores all the same.
  if (const auto top = stamps.identity_of(built)) static_cast<void>(fs::give_identity(backups / *id, *top));
  prune_backups(backups, script_slug, info.id, cfg.max_backups);
  return info;
}

BackupList load_backup_list(const std::optional<std::string>& script_slug) {
  BackupList list;
  const auto backups = backups_dir(load_config());
  if (!backups) return list;
  std::error_code ec;
  stdfs::directory_iterator it(*backups, ec);
  if (ec) return list;
  for (const stdfs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;  // a listing that breaks off keeps what it read
    std::error_code type_ec;
    if (!it->is_directory(type_ec) || type_ec) continue;
    auto info = read_backup_metadata(it->path());
    if (!info) continue;
    if (script_slug && info->script_slug != *script_slug) continue;
    list.total_size += info->size_bytes;
    list.backups.push_back(std::move(*info));
  }
  std::stable_sort(list.backups.begin(), list.backups.end(),
                   [](const BackupInfo& a, const BackupInfo& b) { return a.created_at > b.created_at; });
  return list;
}

std::expected<BackupInfo, std::string> restore_backup(const std::string& backup_id) {
  if (!is_plain_component(backup_id)) return std::unexpected("Backup not found: " + backup_id);
  const auto found = backups_dir(load_config());
  if (!found) return std::unexpected(std::move(found.error()));
  const stdfs::path& backups = *found;
  const stdfs::path folder = backups / backup_id;
  if (!something_at(folder)) return std::unexpected("Backup not found: " + backup_id);

  auto info = read_backup_metadata(folder);
  if (!info) {
    return std::unexpected(info.error() == MetadataFault::Unreadable ? "Backup metadata not found"
                                                                     : "Invalid backup metadata");
  }
  const stdfs::path script(info->script_path);
  // A file there is no script folder: a restore never makes a folder of it.
  if (!fs::is_folder(script)) {
    return std::unexpected("Original script directory no longer exists: " + info->script_path);
  }

  if (auto refusal = overlap_refusal(backups, info->script_path)) return std::unexpected(std::move(*refusal));

  // Every file the metadata counts must be there before the script folder is
  // touched: a backup whose removal was cut short, or that lost files since,
  // would otherwise replace the folder with part of it.
  const std::uint64_t present =
      count_files(folder, [](const stdfs::path& relative) { return relative.native() == kBackupMetadataName; });
  if (present < info->file_count) {
    return std::unexpected("Backup is incomplete: only " + std::to_string(present) + " of " +
                           std::to_string(info->file_count) + " files are present");
  }
  auto lock = lock_script_folder(script);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (auto restored = restore_by_exchange(folder, script); !restored) return std::unexpected(restored.error());
  return std::move(*info);
}

std::expected<void, std::string> delete_backup(const std::string& backup_id) {
  return delete_backup_in_steps(backup_id, {});
}

std::expected<void, std::string> delete_backup_in_steps(const std::string& backup_id, const RemovalStep& proceed) {
  // The store's private folders are no backups, and may be a live run's.
  if (!is_plain_component(backup_id) || backup_id.starts_with(kPrivatePrefix))
    return std::unexpected("Backup not found: " + backup_id);
  const auto backups = backups_dir(load_config());
  if (!backups) return std::unexpected(std::move(backups.error()));
  std::error_code ec;
  if (!stdfs::exists(stdfs::symlink_status(*backups / backup_id, ec)))
    return std::unexpected("Backup not found: " + backup_id);
  clear_dead_runs(*backups);
  return remove_backup_folder(*backups, backup_id, proceed);
}

}  // namespace kestravon
