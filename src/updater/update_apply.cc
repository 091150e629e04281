#include "updater/update_apply.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backups/backup_store.h"
#include "conflicts/conflict_files.h"
#include "lib/server_lock.h"
#include "platform/fs/dir_listing.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/flush.h"
#include "platform/fs/path_rules.h"
#include "platform/parallel_for.h"
#include "updater/apply_rules.h"
#include "updater/update_paths.h"
#include "zip_ops/analyze.h"
#include "zip_ops/extract.h"
#include "zip_ops/work_folder.h"

namespace kestravon {

namespace stdfs = std::filesystem;

std::string apply_summary(std::uint32_t applied, std::uint32_t conflicts, std::uint32_t failed,
                          const std::string& backup_id) {
  if (failed > 0) {
    return "Update completed with " + std::to_string(failed) +
           " error(s). Use rollback if needed. Backup: " + backup_id;
  }
  if (conflicts > 0) {
    return "Update applied with " + std::to_string(conflicts) +
           " conflict(s). Review .kestravon-new files to merge manually.";
  }
  return "Update applied successfully. " + std::to_string(applied) + " files updated.";
}

std::expected<ApplyResult, std::string> apply_update_files(const std::string& server_path, const std::string& zip_path,
                                                           const UpdateManifest& manifest) {
  std::expected<std::string, std::string> script_dir = locate_script_folder(server_path, manifest.script_slug);
  if (!script_dir) return std::unexpected(script_dir.error());
  std::expected<ServerLock, std::string> lock = lock_script_folder(*script_dir);
  if (!lock) return std::unexpected(lock.error());

  // Private to this run, so no other process or user can change what it holds.
  std::expected<WorkFolder, std::string> work_folder = make_work_folder(manifest.script_slug);
  if (!work_folder) return std::unexpected(work_folder.error());
  const stdfs::path& work = work_folder->path();

  // The archive is unpacked into the work folder while the backup is made:
  // nothing reaches the script folder before both are done, so a failed
  // backup still stops the update before any file is placed.
  struct Unpacked {
    std::expected<Extraction, std::string> extraction;
    std::expected<ScriptAnalysis, std::string> analysis = std::unexpected(std::string());
  };
  // The two share the cores, half each, rather than each taking all of them.
  std::optional<Unpacked> unpacked;
  std::optional<std::expected<BackupInfo, std::string>> made;
  parallel_for(2, [&](std::size_t piece) {
    if (piece == 0) {
      made = backup_script_folder(*script_dir, manifest.script_slug,
                                  "Pre-update: v" + manifest.previous_version + " → v" + manifest.new_version,
                                  FolderLocking::HeldByCaller);
      return;
    }
    // Only the script's own files are extracted: another resource's would
    // land over them once its folder is cut off.
    unpacked.emplace(Unpacked{extract_zip_listing(zip_path, work, &manifest.script_slug)});
    if (unpacked->extraction) unpacked->analysis = analyze_zip_for_script(zip_path, manifest.script_slug);
  });
  std::expected<BackupInfo, std::string>& backup = *made;
  if (!backup) return std::unexpected(backup.error());

  std::expected<Extraction, std::string>& extraction = unpacked->extraction;
  if (!extraction) return std::unexpected(extraction.error());
  const std::vector<std::string>& written = extraction->written;
  const std::vector<RefusedMember>& refused = extraction->refused;

  std::expected<ScriptAnalysis, std::string>& analysis = unpacked->analysis;
  if (!analysis) return std::unexpected(analysis.error());

  const std::vector<std::string> prefixes =
      collect_script_prefixes(analysis->analysis, analysis->own_folder, manifest.script_slug);
  const ZipPrefixIndex prefix_index(prefixes);
  const PathSet protected_paths = protected_path_set(manifest);
  const stdfs::path script_root(*script_dir);

  // The work folder is deleted afterwards, so a file is moved into place
  // unless a later member wrote the same path and it is needed again.
  std::unordered_map<std::string_view, std::size_t> last_use;
  for (std::size_t i = 0; i < written.size(); ++i) last_use[written[i]] = i;

  fs::FolderFlushes flushes;
  ApplyResult result;
  result.backup_id = backup->id;
  result.actions.reserve(written.size() + refused.size());
  // A member the extraction refused is no file of the archive less: it is
  // listed in member order and counts as failed. One of another resource is
  // listed too, as not done, and counts as skipped.
  std::size_t next_refused = 0;
  const auto list_refused_before = [&](std::size_t position) {
    for (; next_refused < refused.size() && refused[next_refused].written_before <= position; ++next_refused) {
      const RefusedMember& member = refused[next_refused];
      if (member.resource) {
        result.actions.push_back(
            {member.path, ActionKind::Replace, ActionStatus::Pending, foreign_resource_detail(*member.resource)});
        ++result.skipped;
        continue;
      }
      result.actions.push_back(
          {member.path, ActionKind::Replace, ActionStatus::Failed, refused_path_detail(member.path)});
      ++result.failed;
    }
  };
  // Paths that cannot be placed are answered first, one after another.
  std::vector<std::optional<PlannedAction>> planned(written.size());
  std::vector<stdfs::path> targets(written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    const std::string rel = prefix_index.strip(written[i]);
    // "myres//etc/x" less "myres/" would join as a root: such a path is never joined.
    if (!is_clean_relative_path(rel)) {
      planned[i] = PlannedAction{written[i], ActionKind::Replace, ActionStatus::Failed, refused_path_detail(rel)};
    } else if (fs::passes_through_link(script_root, rel)) {
      planned[i] = PlannedAction{written[i], ActionKind::Replace, ActionStatus::Failed, kPathThroughLink};
    } else {
      targets[i] = script_root / rel;
    }
  }
  // Missing folders are made before any file moves, one after another: a new
  // folder is given its parent's owner with everything below it, which must
  // not meet a file being placed there. One that cannot be made is reported
  // by each file's own placement.
  std::set<stdfs::path> folders;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (planned[i] || !folders.insert(targets[i].parent_path()).second) continue;
    if (!fs::exists(targets[i].parent_path())) static_cast<void>(fs::create_folders(targets[i].parent_path(), flushes));
  }
  // The files are placed on several threads. Members bound for one name (or
  // its conflict file) are placed by one thread in member order, so the last
  // one wins as it would one after another.
  // One flush of the work folder's file system puts every extracted file on
  // disk before any is renamed into place; a move to another file system
  // copies, and each copy is flushed on its own. Should it fail, each file
  // is flushed before its rename instead.
  const bool sources_flushed = !written.empty() && !fs::flush_file_system(work);
  std::vector<std::vector<std::size_t>> groups;
  {
    std::unordered_map<std::string, std::size_t> group_of;
    for (std::size_t i = 0; i < written.size(); ++i) {
      if (planned[i]) continue;
      std::string key = targets[i].string();
      if (key.ends_with(kConflictSuffix)) key.resize(key.size() - kConflictSuffix.size());
      while (key.ends_with('.')) key.pop_back();
      const auto [at, added] = group_of.try_emplace(std::move(key), groups.size());
      if (added) groups.emplace_back();
      groups[at->second].push_back(i);
    }
  }
  // Threads only rename: a copy's temporary file could be cut short by a
  // kill before it is even locked, and then no later run could clear it. So
  // across file systems, and for names written more than once, files are
  // placed one after another.
  const bool same_volume = fs::same_file_system(work, script_root);
  fs::ReplacedFiles replaced;
  std::vector<std::size_t> threaded, serial;
  for (std::size_t g = 0; g < groups.size(); ++g)
    (same_volume && groups[g].size() == 1 ? threaded : serial).push_back(g);
  const auto place_group = [&](std::size_t g) {
    for (const std::size_t i : groups[g]) {
      const std::string& path = written[i];
      const SourceUse use = last_use.find(path)->second != i ? SourceUse::Copy
                            : sources_flushed                ? SourceUse::MoveFlushed
                                                             : SourceUse::MayMove;
      planned[i] = apply_file(path, work / path, targets[i], manifest, protected_paths, flushes, use, &replaced);
    }
  };
  parallel_for(threaded.size(), [&](std::size_t k) { place_group(threaded[k]); });
  for (const std::size_t g : serial) place_group(g);
  replaced.release();
  for (std::size_t i = 0; i < written.size(); ++i) {
    list_refused_before(i);
    PlannedAction& action = *planned[i];
    switch (action.status) {
      case ActionStatus::Applied:
        ++result.applied;
        break;
      case ActionStatus::Conflict:
        ++result.conflicts;
        break;
      case ActionStatus::Failed:
        ++result.failed;
        break;
      case ActionStatus::Pending:
        break;
    }
    result.actions.push_back(std::move(action));
  }
  list_refused_before(written.size());
  // Every file was flushed before its rename; the names are now, once per
  // folder. A folder that cannot be flushed (an I/O error) holds its files
  // all the same, so the outcome stands.
  static_cast<void>(flushes.flush());

  result.success = result.failed == 0;
  result.message = apply_summary(result.applied, result.conflicts, result.failed, result.backup_id);
  return result;
}

}  // namespace kestravon
