#include "backups/backup_store.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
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
#include "platform/fs/whole_file.h"
#include "platform/os_error.h"
#include "platform/parallel_for.h"
#include "platform/text/lossy_path.h"
namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

// How often the copies' writes so far are sent to the disk while more are made.
constexpr std::chrono::milliseconds kHeadStartEvery{25};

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
// A batch's backups are built as "backup1", "backup2", ... of one private folder.
constexpr const char* kBuiltPrefix = "backup";

// Clears the private folders that killed runs left in the store: a copy
// killed once its folders took their modes holds closed ones.
void clear_dead_runs(const stdfs::path& backups) {
  static_cast<void>(fs::remove_unlocked_folders(backups, kPrivatePrefix, open_tree_to_owner));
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

// Every backup in the store with readable metadata, each read once.
std::vector<BackupInfo> read_store(const stdfs::path& backups) {
  std::vector<BackupInfo> found;
  std::error_code ec;
  stdfs::directory_iterator it(backups, ec);
  if (ec) return found;
  for (const stdfs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;  // a listing that breaks off keeps what it read
    std::error_code type_ec;
    if (!it->is_directory(type_ec) || type_ec) continue;
    auto info = read_backup_metadata(it->path());
    if (!info) continue;
    found.push_back(std::move(*info));
  }
  return found;
}

// The ids of the slug's backups in listing beyond the newest `keep`. Newest
// means the latest instant created_at names, whatever offset it was written
// with (a text that names none counts as oldest), ties by the greater id. The
// backup just made is kept first; 0 keeps none, not even that one.
std::vector<std::string> backups_beyond(const std::vector<BackupInfo>& listing, const std::string& slug,
                                        const std::string& made_id, std::uint32_t keep) {
  using Instant = std::optional<std::chrono::sys_time<std::chrono::nanoseconds>>;
  struct Candidate {
    Instant at;
    std::string id;
  };
  std::vector<Candidate> others;
  bool made_listed = false;
  for (const BackupInfo& info : listing) {
    if (info.script_slug != slug) continue;
    if (info.id == made_id) {
      made_listed = true;
      continue;
    }
    others.push_back({parse_rfc3339(info.created_at), info.id});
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
  return removed;
}

// Prunes each slug after each backup made, in order, as if each had been
// pruned the moment it was listed: the store is read once, and a backup made
// later in the batch is not yet there for an earlier one's prune.
void prune_after(const stdfs::path& backups, const std::vector<BackupInfo>& made, std::uint32_t keep) {
  if (made.empty()) return;
  const std::vector<BackupInfo> listing = read_store(backups);
  std::unordered_map<std::string, std::size_t> made_at;
  for (std::size_t i = 0; i < made.size(); ++i) made_at.emplace(made[i].id, i);
  // Only a slug's own backups take part in its prune: grouped once, so a
  // batch of many slugs does not read the whole listing for each.
  std::unordered_map<std::string, std::vector<std::size_t>> of_slug;
  for (std::size_t i = 0; i < listing.size(); ++i) of_slug[listing[i].script_slug].push_back(i);
  std::vector<bool> gone(listing.size(), false);
  std::vector<BackupInfo> seen;
  for (std::size_t k = 0; k < made.size(); ++k) {
    const auto group = of_slug.find(made[k].script_slug);
    if (group == of_slug.end()) continue;
    seen.clear();
    for (const std::size_t i : group->second) {
      if (gone[i]) continue;
      const auto later = made_at.find(listing[i].id);
      if (later == made_at.end() || later->second <= k) seen.push_back(listing[i]);
    }
    const std::vector<std::string> removed = backups_beyond(seen, made[k].script_slug, made[k].id, keep);
    if (removed.empty()) continue;
    const std::unordered_set<std::string> removed_ids(removed.begin(), removed.end());
    for (const std::size_t i : group->second) {
      if (removed_ids.contains(listing[i].id)) gone[i] = true;
    }
    for (const std::string& id : removed) {
      if (!is_plain_component(id)) continue;
      // Pruning is tidying: a backup that stays is retried on the next backup.
      static_cast<void>(remove_backup_folder(backups, id, {}));
    }
  }
}

// While the copies of a batch are made, sends what they wrote so far to the
// disk now and then: the flush that follows then waits for what is left, not
// for all of it.
class HeadStart {
 public:
  explicit HeadStart(stdfs::path store) : store_(std::move(store)), thread_([this] { run(); }) {}
  HeadStart(const HeadStart&) = delete;
  HeadStart& operator=(const HeadStart&) = delete;
  ~HeadStart() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!wake_.wait_for(hold, kHeadStartEvery, [this] { return done_; })) {
      hold.unlock();
      fs::write_back_early(store_);
      hold.lock();
    }
  }

  stdfs::path store_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once the rest is in place
};

// One backup of a batch on its way into the store, built in the batch's
// private folder.
struct PendingBackup {
  stdfs::path built;
  FolderStamps stamps;
  BackupInfo info;
  std::string base_id;
  bool listed = false;

  PendingBackup() = default;
  PendingBackup(const PendingBackup&) = delete;
  PendingBackup& operator=(const PendingBackup&) = delete;
  // Closed folders would keep a failed copy from going with the private folder.
  ~PendingBackup() {
    if (!listed && !built.empty()) open_tree_to_owner(built);
  }
};

// Copies source into built, a new folder in the batch's private folder, its
// folders given their modes: everything of a backup but its flush, metadata
// and listing.
std::expected<void, std::string> build_copy(PendingBackup& pending, const stdfs::path& backups,
                                            const stdfs::path& source, const stdfs::path& built) {
  if (auto made = fs::create_folder(built); !made || !*made)
    return std::unexpected("Failed to create backup directory: " +
                           os_error_text(made ? std::make_error_code(std::errc::file_exists) : made.error()));
  pending.built = built;
  // Earlier backups are not part of the script, wherever the store lies; nor
  // are the temporary files of writes that died before their rename.
  const auto dead_write = [](const stdfs::path& relative) {
    return fs::is_temporary_name(relative.filename().native());
  };
  auto tally = copy_tree(source, built, pending.stamps, SpecialEntries::LeaveOut, dead_write, backups);
  if (!tally) return std::unexpected("Failed to copy " + tally.error().relative_path + ": " + tally.error().error);
  pending.info.file_count = tally->files;
  pending.info.size_bytes = tally->bytes;
  // The top folder takes its mode once listed: closed now, it could take
  // no metadata and make no move.
  if (auto stamped = pending.stamps.apply(built); !stamped)
    return std::unexpected("Failed to copy " + stamped.error().relative_path + ": " + stamped.error().error);
  return {};
}

// Backups of one batch built before any is listed: far more than a server
// has scripts.
constexpr std::size_t kMaxBatch = 1000;

std::string id_variant(const std::string& base_id, int n) {
  return n == 1 ? base_id : base_id + "_" + std::to_string(n);
}

using IndexedFailure = std::pair<std::size_t, std::string>;

// Backs up requests[first, last) into backups: copied side by side, flushed
// by one flush of the store's file system, described side by side, then
// listed in order, each under base_id itself or base_id + "_2", "_3", ...
// when an earlier backup took the name within the same second (the rename is
// the claim, so two backups never share one). Appends the listed ones to
// made; answers the first failure in order, after which nothing is listed.
std::optional<IndexedFailure> backup_chunk(const std::vector<BackupRequest>& requests, std::size_t first,
                                           std::size_t last, const stdfs::path& backups, const std::string& reason,
                                           const Clock& clock, const BackupStage& reached,
                                           std::vector<BackupInfo>& made) {
  const std::size_t count = last - first;
  FirstFailure<std::string> failure;
  // One private folder for the batch, removed with what is left in it once
  // the backups are listed: one folder to make and remove, not one per backup.
  auto work = fs::LockedFolder::create(backups, kPrivatePrefix);
  if (!work) failure.record(0, "Failed to create backup directory: " + os_error_text(work.error()));
  // Declared after work, so each unlisted copy is opened up before the
  // private folder goes.
  std::vector<PendingBackup> pending(count);
  const auto source_of = [&](std::size_t i) { return stdfs::path(requests[first + i].script_path); };
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& slug = requests[first + i].script_slug;
    pending[i].base_id = slug + "_" + format_id_stamp(clock());
    if (!is_plain_component(pending[i].base_id)) {
      failure.record(i, "Invalid script slug for a backup name: " + slug);
      break;
    }
  }
  const auto upto = [&](std::size_t n) { return std::min(n, failure.index()); };
  std::optional<HeadStart> head_start;
  if (upto(count) > 0) head_start.emplace(backups);
  parallel_for(upto(count), [&](std::size_t i) {
    if (i > failure.index()) return;
    const stdfs::path built = work->path() / (kBuiltPrefix + std::to_string(i + 1));
    if (auto copied = build_copy(pending[i], backups, source_of(i), built); !copied)
      failure.record(i, std::move(copied.error()));
  });
  head_start.reset();
  if (reached && upto(count) > 0) reached("copied");

  // Each takes the first id free now and not taken by an earlier one of the
  // batch; created_at is read in order, so no backup is older than one before.
  std::unordered_set<std::string> claimed;
  std::vector<int> tries(count, 1);
  const auto taken = [&](std::size_t i) {
    const std::string id = id_variant(pending[i].base_id, tries[i]);
    return something_at(backups / id) || claimed.contains(id);
  };
  for (std::size_t i = 0; i < upto(count); ++i) {
    while (tries[i] <= kMaxSameSecondBackups && taken(i)) ++tries[i];
    if (tries[i] > kMaxSameSecondBackups) {
      failure.record(
          i, "Failed to create backup directory: " + os_error_text(std::make_error_code(std::errc::file_exists)));
      break;
    }
    claimed.insert(id_variant(pending[i].base_id, tries[i]));
    BackupInfo& info = pending[i].info;
    info.script_slug = requests[first + i].script_slug;
    info.script_path = requests[first + i].script_path;
    info.created_at = format_rfc3339_local(clock());
    info.reason = reason;
  }
  // flush_follows: described before the one flush of the file system that
  // puts the copies on disk, else on its own.
  const auto describe = [&](std::size_t i, bool flush_follows) -> std::expected<void, std::string> {
    BackupInfo& info = pending[i].info;
    info.id = id_variant(pending[i].base_id, tries[i]);
    info.backup_path = lossy_path_text(backups / info.id);
    if (auto saved = write_backup_metadata(pending[i].built, info, flush_follows); !saved)
      return std::unexpected("Failed to save backup metadata: " + saved.error());
    return {};
  };
  parallel_for(upto(count), [&](std::size_t i) {
    if (i > failure.index()) return;
    if (auto described = describe(i, true); !described) failure.record(i, std::move(described.error()));
  });
  // Every copy and its metadata on disk before the rename that lists it: one
  // flush of the file system for all of them, their folders' entries
  // included.
  if (upto(count) > 0) {
    if (const std::error_code flushed = fs::flush_file_system(pending[0].built))
      failure.record(0, "Failed to copy " + lossy_path_text(source_of(0)) + ": " + os_error_text(flushed));
  }
  if (reached && upto(count) > 0) reached("described");

  std::size_t listed = 0;
  for (std::size_t i = 0; i < upto(count); ++i) {
    PendingBackup& p = pending[i];
    std::error_code moved = fs::rename_no_replace(p.built, backups / p.info.id);
    // Taken since by another run: described anew under the next free id.
    while (moved == std::errc::file_exists || moved == std::errc::directory_not_empty) {
      do {
        ++tries[i];
      } while (tries[i] <= kMaxSameSecondBackups && taken(i));
      if (tries[i] > kMaxSameSecondBackups) break;
      if (auto described = describe(i, false); !described) {
        failure.record(i, std::move(described.error()));
        break;
      }
      moved = fs::rename_no_replace(p.built, backups / p.info.id);
    }
    if (i >= failure.index()) break;
    if (moved) {
      failure.record(i, "Failed to create backup directory: " + os_error_text(moved));
      break;
    }
    p.listed = true;
    ++listed;
  }
  // The names in the store last before any backup is answered.
  if (listed > 0) {
    if (const std::error_code flushed = fs::flush_folder(backups))
      failure.record(0, "Failed to create backup directory: " + os_error_text(flushed));
  }
  for (std::size_t i = 0; i < listed; ++i) {
    PendingBackup& p = pending[i];
    // Listed and whole already: a top folder left at the store's private mode
    // restores all the same.
    if (const auto top = p.stamps.identity_of(p.built)) static_cast<void>(fs::give_identity(backups / p.info.id, *top));
    made.push_back(p.info);
  }
  if (const auto& failed = failure.failure()) return IndexedFailure{first + failure.index(), *failed};
  return std::nullopt;
}

}  // namespace

BackupBatch backup_script_folders(const std::vector<BackupRequest>& requests, const std::string& reason,
                                  FolderLocking locking) {
  return backup_script_folders(requests, reason, system_now, {}, locking);
}

BackupBatch backup_script_folders(const std::vector<BackupRequest>& requests, const std::string& reason,
                                  const Clock& clock, const BackupStage& reached, FolderLocking locking) {
  BackupBatch batch;
  const AppConfig cfg = load_config();
  auto location = backups_location(cfg);
  // What needs no store is checked first, in order, so a refusal leaves
  // nothing behind.
  std::size_t checked = 0;
  for (; checked < requests.size() && !batch.failure; ++checked) {
    const std::string& script_path = requests[checked].script_path;
    // Only a folder is a script: a file backed up would be restored as a folder.
    if (!fs::is_folder(stdfs::path(script_path))) {
      batch.failure.emplace(checked, "Script directory not found: " + script_path);
    } else if (!location) {
      batch.failure.emplace(checked, location.error());
    } else if (auto refusal = overlap_refusal(*location, script_path)) {
      batch.failure.emplace(checked, std::move(*refusal));
    }
  }
  if (batch.failure) --checked;
  if (checked == 0) return batch;
  // Copied while no writer holds a folder: each backup is one state of it.
  std::optional<ServerLock> reading;
  if (locking == FolderLocking::Take) {
    std::vector<stdfs::path> folders;
    folders.reserve(checked);
    for (std::size_t i = 0; i < checked; ++i) folders.emplace_back(requests[i].script_path);
    auto lock = lock_folders_to_read(folders);
    if (!lock) {
      batch.failure.emplace(0, std::move(lock.error()));
      return batch;
    }
    reading.emplace(std::move(*lock));
  }
  auto found = backups_dir(cfg);
  if (!found) {
    batch.failure.emplace(0, std::move(found.error()));
    return batch;
  }
  const stdfs::path& backups = *found;
  // Built in private folders and listed by one rename each once whole: a
  // failure or a kill leaves no backup folder, only private ones the next run
  // clears.
  clear_dead_runs(backups);
  for (std::size_t first = 0; first < checked; first += kMaxBatch) {
    if (auto failed = backup_chunk(requests, first, std::min(checked, first + kMaxBatch), backups, reason, clock,
                                   reached, batch.made)) {
      batch.failure = std::move(failed);
      break;
    }
  }
  prune_after(backups, batch.made, cfg.max_backups);
  return batch;
}

std::expected<BackupInfo, std::string> backup_script_folder(const std::string& script_path,
                                                            const std::string& script_slug, const std::string& reason) {
  return backup_script_folder(script_path, script_slug, reason, system_now);
}

std::expected<BackupInfo, std::string> backup_script_folder(const std::string& script_path,
                                                            const std::string& script_slug, const std::string& reason,
                                                            FolderLocking locking) {
  BackupBatch batch = backup_script_folders({{script_path, script_slug}}, reason, system_now, {}, locking);
  if (batch.failure) return std::unexpected(std::move(batch.failure->second));
  return std::move(batch.made.front());
}

std::expected<BackupInfo, std::string> backup_script_folder(const std::string& script_path,
                                                            const std::string& script_slug, const std::string& reason,
                                                            const Clock& clock) {
  return backup_script_folder(script_path, script_slug, reason, clock, {});
}

std::expected<BackupInfo, std::string> backup_script_folder(const std::string& script_path,
                                                            const std::string& script_slug, const std::string& reason,
                                                            const Clock& clock, const BackupStage& reached) {
  BackupBatch batch = backup_script_folders({{script_path, script_slug}}, reason, clock, reached);
  if (batch.failure) return std::unexpected(std::move(batch.failure->second));
  return std::move(batch.made.front());
}

BackupList load_backup_list(const std::optional<std::string>& script_slug) {
  BackupList list;
  const auto backups = backups_dir(load_config());
  if (!backups) return list;
  clear_dead_runs(*backups);
  for (BackupInfo& info : read_store(*backups)) {
    if (script_slug && info.script_slug != *script_slug) continue;
    list.total_size += info.size_bytes;
    list.backups.push_back(std::move(info));
  }
  std::stable_sort(list.backups.begin(), list.backups.end(),
                   [](const BackupInfo& a, const BackupInfo& b) { return a.created_at > b.created_at; });
  return list;
}

std::expected<BackupInfo, std::string> restore_backup(const std::string& backup_id) {
  return restore_backup_in_stages(backup_id, {});
}

std::expected<BackupInfo, std::string> restore_backup_in_stages(const std::string& backup_id,
                                                                const RestoreStage& reached) {
  if (!is_plain_component(backup_id)) return std::unexpected("Backup not found: " + backup_id);
  const auto found = backups_dir(load_config());
  if (!found) return std::unexpected(std::move(found.error()));
  const stdfs::path& backups = *found;
  clear_dead_runs(backups);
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
  if (auto restored = restore_by_exchange(folder, script, *lock, reached); !restored)
    return std::unexpected(restored.error());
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
  // A deletion cut short is finished here, whichever backup this one names.
  clear_dead_runs(*backups);
  std::error_code ec;
  if (!stdfs::exists(stdfs::symlink_status(*backups / backup_id, ec)))
    return std::unexpected("Backup not found: " + backup_id);
  return remove_backup_folder(*backups, backup_id, proceed);
}

}  // namespace kestravon
