/*
 * Builds the preview of an update without touching the script's files. It locates the installed
 * folder, analyses the archive for that script, then makes a real backup. After that each analysed
 * file goes through the same prefix stripping and path checks that applying uses. Files that pass
 * are classified by plan_file_action from their category and, for regular and config files, from
 * what is installed at the target. Every action stays Pending unless the path is refused, and the
 * counters are tallied while the actions are collected in archive order.
 */
#include "updater/update_plan.h"

#include <algorithm>

#include "backups/backup_store.h"
#include "platform/fs/dir_listing.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_rules.h"
#include "updater/update_paths.h"
#include "updater/user_markers.h"
#include "zip_ops/analyze.h"

namespace kestravon {

namespace stdfs = std::filesystem;

namespace {

// Every action built here carries status Pending, and the file's archive path rather than the
// stripped one.
PlannedAction pending(const ZipFileEntry& file, ActionKind kind, const char* detail) {
  return PlannedAction{file.path, kind, ActionStatus::Pending, detail};
}

}  // namespace

PlannedAction plan_file_action(const ZipFileEntry& file, const UpdateManifest& manifest, const PathSet& protected_paths,
                               const stdfs::path& target) {
  switch (file.category) {
    // Escrow, SQL and manifest files are planned from their category alone; the target is never
    // looked at.
    case FileCategory::Escrow:
      return pending(file, ActionKind::EscrowReplace, "Protected file — direct replacement (contents never read)");
    case FileCategory::Sql:
      return pending(file, ActionKind::SqlMigration, "SQL migration file — queued for execution");
    case FileCategory::Manifest:
      return pending(file, ActionKind::Replace, "fxmanifest.lua — will be updated");
    case FileCategory::Regular: {
      // Existence is checked before protection, so a protected path that is not installed yet is
      // planned as NewFile.
      if (!fs::exists(target)) return pending(file, ActionKind::NewFile, "New file — will be added");
      if (protected_paths.contains(file.path)) {
        return pending(file, ActionKind::EscrowReplace, "Listed as protected — direct replacement");
      }
      return pending(file, ActionKind::Replace, "Will be replaced with new version");
    }
    case FileCategory::Config:
      if (!fs::exists(target)) return pending(file, ActionKind::NewFile, "New config file — will be added");
      // force_replace is checked before the markers, so an edited config is still overwritten when
      // it is set.
      if (manifest.force_replace) {
        return pending(file, ActionKind::Replace, "Force replace enabled — config will be overwritten");
      }
      if (has_user_markers(target)) {
        return pending(file, ActionKind::ConfigConflict, "Config has local modifications — needs manual review");
      }
      return pending(file, ActionKind::ConfigMerge, "Config unchanged by user — safe to update");
  }
  // Reached only for a category value that none of the cases above names.
  return pending(file, ActionKind::Replace, "Will be replaced with new version");
}

std::expected<UpdatePlan, std::string> build_update_plan(const std::string& server_path, const std::string& zip_path,
                                                         const UpdateManifest& manifest) {
  std::expected<std::string, std::string> script_dir = locate_script_folder(server_path, manifest.script_slug);
  if (!script_dir) return std::unexpected(script_dir.error());

  // The analysis runs before the backup, so an unreadable archive fails without creating a backup.
  std::expected<ScriptAnalysis, std::string> scoped = analyze_zip_for_script(zip_path, manifest.script_slug);
  if (!scoped) return std::unexpected(scoped.error());
  const ZipAnalysis* analysis = &scoped->analysis;

  std::expected<BackupInfo, std::string> backup =
      backup_script_folder(*script_dir, manifest.script_slug,
                           "Pre-update backup: v" + manifest.previous_version + " → v" + manifest.new_version);
  if (!backup) return std::unexpected(backup.error());

  const std::vector<std::string> prefixes =
      collect_script_prefixes(*analysis, scoped->own_folder, manifest.script_slug);
  const ZipPrefixIndex prefix_index(prefixes);
  const PathSet protected_paths = protected_path_set(manifest);
  const stdfs::path script_root(*script_dir);

  UpdatePlan plan;
  plan.script_slug = manifest.script_slug;
  plan.from_version = manifest.previous_version;
  plan.to_version = manifest.new_version;
  plan.backup_id = backup->id;
  plan.total_files = analysis->total_files;
  plan.actions.reserve(analysis->files.size());
  for (std::size_t i = 0; i < analysis->files.size(); ++i) {
    const ZipFileEntry& file = analysis->files[i];
    // foreign holds one entry per analysed file in the same member order, because both skip
    // folders and empty paths; that is why the same i indexes both.
    const std::optional<std::string>& foreign = scoped->foreign[i];
    const std::string rel = prefix_index.strip(file.path);
    // Never probed: joined, such a path would name a file outside the script folder.
    PlannedAction action =
        foreign
            ? PlannedAction{file.path, ActionKind::Replace, ActionStatus::Pending, foreign_resource_detail(*foreign)}
        : !is_clean_relative_path(rel)
            ? PlannedAction{file.path, ActionKind::Replace, ActionStatus::Failed, refused_path_detail(rel)}
        : fs::passes_through_link(script_root, rel)
            ? PlannedAction{file.path, ActionKind::Replace, ActionStatus::Failed, kPathThroughLink}
            : plan_file_action(file, manifest, protected_paths, script_root / rel);
    // escrow_count counts actions, so a protected regular file adds to it; config_count and
    // sql_count count categories, so a foreign or refused config file still adds one.
    if (action.action == ActionKind::EscrowReplace) ++plan.escrow_count;
    if (action.action == ActionKind::ConfigConflict) ++plan.conflict_count;
    if (file.category == FileCategory::Config) ++plan.config_count;
    if (file.category == FileCategory::Sql) ++plan.sql_count;
    plan.actions.push_back(std::move(action));
  }
  return plan;
}

}  // namespace kestravon
