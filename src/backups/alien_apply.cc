#include "backups/alien_apply.h"

#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "backups/alien_placement.h"
#include "backups/backup_store.h"
#include "backups/placement_steps.h"
#include "lib/server_lock.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_rules.h"
#include "platform/text/text_hash.h"
#include "scanner/folder_search.h"
#include "scanner/resources_dir.h"
#include "zip_ops/analyze.h"
#include "zip_ops/extract.h"
#include "zip_ops/work_folder.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

constexpr const char* kBackupReason = "Pre-alien-update backup";
constexpr const char* kNotAResourceName = "Not a resource folder name: ";

std::string join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

bool is_single_mode(const ZipAnalysis& analysis) {
  if (analysis.root_folder) {
    return analysis.resource_folders.size() == 1 && analysis.resource_folders.front() == *analysis.root_folder;
  }
  return analysis.resource_folders.empty();
}

// The first segment of a selected path that multi mode would put in a new
// resource folder, or none.
std::optional<std::string> new_folder_of(const PlacementTargets& targets, const std::string& s) {
  if (targets.single || !targets.new_folder_parent || !is_clean_relative_path(s)) return std::nullopt;
  const std::size_t slash = s.find('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string first = s.substr(0, slash);
  if (targets.folders.find(first)) return std::nullopt;
  return first;
}

// The new resource folders that are there already: only what this call backs
// up or makes is written. A link there is left to the placement, which
// refuses to write through it.
std::unordered_set<std::string> unbacked_folders(const PlacementTargets& targets,
                                                 const std::vector<std::string>& selected) {
  std::unordered_set<std::string> unbacked;
  std::unordered_set<std::string> seen;
  for (const std::string& s : selected) {
    std::optional<std::string> first = new_folder_of(targets, s);
    if (!first || !seen.insert(*first).second) continue;
    const auto kind = fs::entry_kind(*targets.new_folder_parent / *first);
    if (kind && *kind != fs::EntryKind::Symlink) unbacked.insert(std::move(*first));
  }
  return unbacked;
}

// Every folder the placement may write into: the found folders and, in multi
// mode, each new resource folder that a selected path would make.
std::vector<stdfs::path> folders_written(const PlacementTargets& targets, const std::vector<std::string>& selected) {
  std::vector<stdfs::path> folders;
  for (const auto& [name, folder] : targets.folders.entries()) folders.emplace_back(folder);
  for (const std::string& s : selected) {
    const std::optional<std::string> first = new_folder_of(targets, s);
    if (first && !targets.unbacked.contains(*first)) folders.push_back(*targets.new_folder_parent / *first);
  }
  return folders;
}

// The paths of the work folder that the placement may read: each selected
// path that is no merged text and, in single mode, the same below the wanted
// name. What lies below one is wanted too, so a selected path that names a
// folder of the archive still finds a folder there.
class ReadPaths {
 public:
  ReadPaths(const PlacementTargets& targets, const std::vector<std::string>& selected,
            const std::map<std::string, std::string>& merged) {
    if (targets.single && !targets.wanted.empty()) below_ = targets.wanted + "/";
    paths_.reserve(selected.size());
    for (const std::string& s : selected) {
      if (!merged.contains(s)) paths_.insert(s);
    }
  }

  [[nodiscard]] bool wanted(std::string_view rel) const {
    if (names(rel)) return true;
    return !below_.empty() && rel.starts_with(below_) && names(rel.substr(below_.size()));
  }

 private:
  // A selected path is rel, or a folder that holds it.
  [[nodiscard]] bool names(std::string_view rel) const {
    if (paths_.contains(rel)) return true;
    for (std::size_t slash = rel.find('/'); slash != std::string_view::npos; slash = rel.find('/', slash + 1)) {
      if (paths_.contains(rel.substr(0, slash))) return true;
    }
    return false;
  }

  TextSet paths_;
  std::string below_;  // single mode: the wanted name and "/"
};

// Files that land in a folder that is there already are kept apart from the
// work folder's tree: the tree's folders would only be made to be removed
// again, and removing a folder waits for the disk. Those of new folders stay
// in the tree, which can then go into place whole.
class Placing {
 public:
  Placing(const PlacementTargets& targets, const ReadPaths& reads) : targets_(targets), reads_(reads) {}

  MemberPlace operator()(std::string_view rel) {
    if (!reads_.wanted(rel)) return MemberPlace::Skip;
    // Asked once for each folder of the archive: its files come together.
    const std::size_t slash = rel.rfind('/');
    const std::string_view parent = slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
    auto there = there_.find(parent);
    if (there == there_.end()) there = there_.emplace(std::string(parent), lands_in_a_folder(rel)).first;
    return there->second ? MemberPlace::Loose : MemberPlace::AtItsPath;
  }

 private:
  // Whether the file at work path rel lands in a folder that is there when
  // the placement reads it at its own path. Not when it may stand for
  // another path (below the wanted name) or goes into a new resource.
  [[nodiscard]] bool lands_in_a_folder(std::string_view rel) const {
    const auto parent_of = [](std::string_view path) {
      const std::size_t slash = path.rfind('/');
      return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    };
    const auto exists = [&](const std::string& base, std::string_view below) {
      const std::string folder = below.empty() ? base : join_path_text(base, below);
      return fs::is_folder(folder) && !fs::is_link(folder);
    };
    if (targets_.single) {
      if (!targets_.wanted.empty() && rel.starts_with(targets_.wanted + "/")) return false;
      return exists(targets_.folders.entries().front().second, parent_of(rel));
    }
    const std::size_t slash = rel.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string* folder = targets_.folders.find(std::string(rel.substr(0, slash)));
    return folder != nullptr && exists(*folder, parent_of(rel.substr(slash + 1)));
  }

  const PlacementTargets& targets_;
  const ReadPaths& reads_;
  TextMap<bool> there_;  // by the folder of the archive
};

}  // namespace

std::expected<KeyedObject, std::string> alien_apply(const std::string& server_path, const std::string& zip_path,
                                                    const std::vector<std::string>& selected_files,
                                                    const std::map<std::string, std::string>& merged_configs,
                                                    const std::vector<std::string>& resource_folders) {
  auto resources = resolve_resources_dir(server_path);
  if (!resources) return std::unexpected(std::move(resources.error()));
  auto analysis = analyze_zip(zip_path);
  if (!analysis) return std::unexpected(std::move(analysis.error()));

  // ".", ".." or "" would name the category folder or its parent.
  for (const std::string& name : resource_folders) {
    if (!is_plain_component(name)) return std::unexpected(kNotAResourceName + name);
  }

  PlacementTargets targets;
  targets.single = is_single_mode(*analysis);
  targets.wanted = analysis->detected_script.value_or("");
  if (targets.single) {
    if (auto folder = find_script_folders(*resources, targets.wanted, 0))
      targets.folders.add(targets.wanted, std::move(*folder));
  } else {
    // One walk of the resources folder finds every named folder.
    std::unordered_map<std::string, std::string> installed = find_script_folders_named(*resources, resource_folders, 0);
    for (const std::string& name : resource_folders) {
      if (auto folder = installed.find(name); folder != installed.end() && !targets.folders.find(name))
        targets.folders.add(name, std::move(folder->second));
    }
  }
  if (targets.folders.empty()) {
    return std::unexpected("No matching script folders found on server. Looking for: " +
                           (targets.single ? targets.wanted : join(resource_folders, ", ")));
  }
  const stdfs::path first_folder(targets.folders.entries().front().second);
  if (first_folder.has_parent_path() && first_folder.parent_path() != first_folder) {
    targets.new_folder_parent = first_folder.parent_path();
  }
  targets.unbacked = unbacked_folders(targets, selected_files);

  auto lock = lock_script_folders(folders_written(targets, selected_files));
  if (!lock) return std::unexpected(std::move(lock.error()));

  // Private to this run, so no other process or user can change what it holds.
  auto work = make_work_folder("alien_apply");
  if (!work) return std::unexpected(std::move(work.error()));

  // The archive is unpacked into the work folder while the found folders are
  // backed up: every one of them is backed up before anything is written.
  // Only what the placement reads is written; the rest is read and checked,
  // so a damaged archive fails the command all the same.
  const ReadPaths reads(targets, selected_files, merged_configs);
  const std::filesystem::path loose = work->make_loose_folder().value_or(std::filesystem::path());
  std::future<std::expected<ChosenFiles, std::string>> unpacking = std::async(std::launch::async, [&]() {
    Placing placing(targets, reads);
    return extract_zip_chosen(zip_path, work->path(), loose, [&](std::string_view rel) { return placing(rel); });
  });
  // Folders of different names never share a backup: they are backed up
  // side by side as one batch, and answered in the folder map's order. The
  // first failure in that order is the answer.
  const auto& entries = targets.folders.entries();
  std::vector<BackupRequest> requests;
  requests.reserve(entries.size());
  for (const auto& [name, folder] : entries) requests.push_back({folder, name});
  BackupBatch backups = backup_script_folders(requests, kBackupReason, FolderLocking::HeldByCaller);
  std::vector<std::string> backup_ids;
  backup_ids.reserve(backups.made.size());
  for (BackupInfo& info : backups.made) backup_ids.push_back(std::move(info.id));
  auto extracted = unpacking.get();
  if (backups.failure) {
    return std::unexpected("Backup failed for " + entries[backups.failure->first].first + ": " +
                           backups.failure->second);
  }
  if (!extracted) return std::unexpected(std::move(extracted.error()));

  const KeptApart apart{std::move(extracted->apart), std::move(extracted->apart_at)};
  const PlacementTally tally = place_selected(targets, work->path(), selected_files, merged_configs, true, apart);

  const std::string message =
      tally.failed > 0
          ? "Update completed with " + std::to_string(tally.failed) + " errors. Backups: " + join(backup_ids, ", ")
          : "Update applied: " + std::to_string(tally.applied) + " files replaced, " + std::to_string(tally.merged) +
                " configs merged, " + std::to_string(tally.skipped) + " skipped";

  KeyedObject result = KeyedObject::object();
  result["applied"] = tally.applied;
  result["backup_ids"] = backup_ids;
  result["errors"] = tally.errors;
  result["failed"] = tally.failed;
  result["merged"] = tally.merged;
  result["message"] = message;
  result["skipped"] = tally.skipped;
  result["success"] = tally.failed == 0;
  return result;
}

}  // namespace kestravon
