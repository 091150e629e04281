#include "backups/backup_store.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "backups/backup_metadata.h"
#include "backups/staged_restore.h"
#include "backups/tree_copy.h"
#include "lib/server_lock.h"
#include "lib/settings.h"
#include "platform/fs/file_ops.h"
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

// Claims a fresh folder for the backup: base_id itself, or base_id + "_2",
// "_3", ... when an earlier backup took the name within the same second.
// Creating the folder is the claim, so two backups never share one.
std::expected<std::string, std::string> claim_backup_folder(const stdfs::path& backups, const std::string& base_id) {
  // A backups folder that cannot be made fails the claim below with its reason.
  static_cast<void>(fs::create_folders(backups));
  for (int n = 1; n <= kMaxSameSecondBackups; ++n) {
    const std::string id = n == 1 ? base_id : base_id + "_" + std::to_string(n);
    const auto made = fs::create_folder(backups / id);
    if (made && *made) return id;
    if (!made && made.error() != std::errc::file_exists)
      return std::unexpected("Failed to create backup directory: " + os_error_text(made.error()));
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

// Takes a backup out of the list first (its metadata goes), then removes the
// rest, so a removal cut short leaves an unlisted folder, never a listed
// backup with files missing. A link in the store is removed, not followed.
std::expected<void, std::string> remove_backup_folder(const stdfs::path& folder, const RemovalStep& proceed) {
  std::error_code ec;
  if (stdfs::is_symlink(stdfs::symlink_status(folder, ec))) {
    if (proceed && !proceed()) return {};
    if (const std::error_code removed = fs::remove_entry(folder))
      return std::unexpected("Failed to delete backup: " + os_error_text(removed));
    return {};
  }
  if (proceed && !proceed()) return {};
  if (const std::error_code unlisted = fs::remove_entry(folder / kBackupMetadataName))
    return std::unexpected("Failed to delete backup: " + os_error_text(unlisted));
  if (const std::error_code removed = remove_tree_in_steps(folder, proceed))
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
    static_cast<void>(remove_backup_folder(backups / id, {}));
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
  const stdfs::path source(script_path);
  if (!something_at(source)) return std::unexpected("Script directory not found: " + script_path);

  const AppConfig cfg = load_config();
  // Checked before backups_dir creates the store, so a refusal leaves nothing behind.
  if (auto refusal = overlap_refusal(backups_location(cfg), script_path)) return std::unexpected(std::move(*refusal));
  const stdfs::path backups = backups_dir(cfg);

  const std::string base_id = script_slug + "_" + format_id_stamp(clock());
  if (!is_plain_component(base_id)) {
    return std::unexpected("Invalid script slug for a backup name: " + script_slug);
  }
  auto id = claim_backup_folder(backups, base_id);
  if (!id) return std::unexpected(std::move(id.error()));
  const stdfs::path folder = backups / *id;

  // Earlier backups are not part of the script, wherever the store lies.
  auto tally = copy_tree(source, folder, {}, backups);
  if (!tally) return std::unexpected("Failed to copy " + tally.error().relative_path + ": " + tally.error().error);

  BackupInfo info;
  info.id = std::move(*id);
  info.script_slug = script_slug;
  info.script_path = script_path;
  info.backup_path = lossy_path_text(folder);
  info.created_at = format_rfc3339_local(clock());
  info.file_count = tally->files;
  info.size_bytes = tally->bytes;
  info.reason = reason;

  if (auto saved = write_backup_metadata(folder, info); !saved) {
    return std::unexpected("Failed to save backup metadata: " + saved.error());
  }
  prune_backups(backups, script_slug, info.id, cfg.max_backups);
  return info;
}

BackupList load_backup_list(const std::optional<std::string>& script_slug) {
  BackupList list;
  const stdfs::path backups = backups_dir(load_config());
  std::error_code ec;
  stdfs::directory_iterator it(backups, ec);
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
  const stdfs::path backups = backups_dir(load_config());
  const stdfs::path folder = backups / backup_id;
  if (!something_at(folder)) return std::unexpected("Backup not found: " + backup_id);

  auto info = read_backup_metadata(folder);
  if (!info) {
    return std::unexpected(info.error() == MetadataFault::Unreadable ? "Backup metadata not found"
                                                                     : "Invalid backup metadata");
  }
  const stdfs::path script(info->script_path);
  if (!something_at(script)) {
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
  if (!is_plain_component(backup_id)) return std::unexpected("Backup not found: " + backup_id);
  const stdfs::path folder = backups_dir(load_config()) / backup_id;
  std::error_code ec;
  if (!stdfs::exists(stdfs::symlink_status(folder, ec))) return std::unexpected("Backup not found: " + backup_id);
  return remove_backup_folder(folder, proceed);
}

}  // namespace kestravon
