#include "backups/alien_apply.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "backups/backup_store.h"
#include "lib/server_lock.h"
#include "platform/fs/file_copy.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/file_write.h"
#include "platform/fs/path_rules.h"
#include "platform/os_error.h"
#include "scanner/folder_search.h"
#include "scanner/resources_dir.h"
#include "zip_ops/analyze.h"
#include "zip_ops/extract.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

constexpr const char* kBackupReason = "Pre-alien-update backup";
constexpr const char* kThroughLinkedFolder = "Refused: the path passes through a linked folder";
constexpr const char* kNotAResourceName = "Not a resource folder name: ";

// Resource name -> installed folder, in the order the folders were found.
class FolderMap {
 public:
  void add(const std::string& name, std::string folder) {
    if (index_.emplace(name, entries_.size()).second) entries_.emplace_back(name, std::move(folder));
  }
  [[nodiscard]] const std::string* find(const std::string& name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, std::size_t> index_;  // name -> position in entries_
};

struct Tally {
  std::uint32_t applied = 0;
  std::uint32_t merged = 0;
  std::uint32_t skipped = 0;
  std::uint32_t failed = 0;
  std::vector<std::string> errors;

  void fail(const std::string& selected, const std::string& error) {
    ++failed;
    errors.push_back(selected + ": " + error);
  }
};

bool something_at(const stdfs::path& path) {
  std::error_code ec;
  return stdfs::exists(stdfs::status(path, ec));
}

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

// Everything the per-file step needs to know about the call.
struct ApplyContext {
  bool single = true;
  std::string wanted;
  FolderMap folders;
  std::optional<stdfs::path> new_folder_parent;
  stdfs::path work;
  const std::map<std::string, std::string>* merged_configs = nullptr;
  // Selected paths whose extracted file is read again later: copied, not moved.
  std::unordered_map<std::string, std::size_t> last_use;
  // Folders made (or found) already, so each is created once.
  std::unordered_set<std::string> made_folders;
};

// Where a selected path goes: the folder it is written below (the category
// folder for a resource the archive brings new) and the path under it.
struct Destination {
  stdfs::path base;
  std::string rel;
  [[nodiscard]] stdfs::path file() const { return base / rel; }
};

// Where selected path s (already clean) goes, or none when it goes nowhere.
// Counts a skip where one is due; a multi-mode path without "/" is passed
// over silently.
std::optional<Destination> destination_of(const ApplyContext& ctx, const std::string& s, Tally& tally) {
  if (ctx.single) return Destination{stdfs::path(ctx.folders.entries().front().second), s};
  const std::size_t slash = s.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string first = s.substr(0, slash);
  if (const std::string* folder = ctx.folders.find(first))
    return Destination{stdfs::path(*folder), s.substr(slash + 1)};
  if (!ctx.new_folder_parent) {
    ++tally.skipped;
    return std::nullopt;
  }
  // Written from the category folder, so a link in the new folder's place is found too.
  return Destination{*ctx.new_folder_parent, s};
}

// Makes the folders that dest's file goes into, each once per apply.
std::expected<void, std::string> make_folders_for(ApplyContext& ctx, const Destination& dest) {
  const stdfs::path parent = dest.file().parent_path();
  if (ctx.made_folders.contains(parent.native())) return {};
  if (const std::error_code ec = fs::create_folders(parent)) return std::unexpected(os_error_text(ec));
  ctx.made_folders.insert(parent.native());
  return {};
}

bool is_plain_file(const stdfs::path& path) {
  std::error_code ec;
  return stdfs::is_regular_file(stdfs::symlink_status(path, ec));
}

// Puts the extracted file source at target: moved when nothing reads it again
// (a copy when the rename fails, as across volumes), else copied. A link at
// target is replaced, never followed.
std::expected<void, std::string> place_file(const stdfs::path& source, const stdfs::path& target, bool may_move) {
  if (may_move && is_plain_file(source) && !fs::rename_entry(source, target)) return {};
  if (auto bytes = copy_regular_file(source, target); !bytes) return std::unexpected(std::move(bytes.error()));
  return {};
}

void apply_one(ApplyContext& ctx, const std::size_t index, const std::string& s, Tally& tally) {
  // "a//x", "./x" and the like are never joined: cut or joined they can leave the folder.
  if (!is_clean_relative_path(s)) {
    ++tally.skipped;
    return;
  }
  const std::optional<Destination> dest = destination_of(ctx, s, tally);
  if (!dest) return;
  if (fs::passes_through_link(dest->base, dest->rel)) {
    tally.fail(s, kThroughLinkedFolder);
    return;
  }

  if (const auto merged = ctx.merged_configs->find(s); merged != ctx.merged_configs->end()) {
    auto written = make_folders_for(ctx, *dest);
    if (written) written = replace_file_text(dest->file(), merged->second);
    if (!written) {
      tally.fail(s, written.error());
    } else {
      ++tally.merged;
    }
    return;
  }

  std::string source_rel = s;
  if (!something_at(ctx.work / source_rel)) {
    source_rel = ctx.wanted + "/" + s;
    if (!ctx.single || ctx.wanted.empty() || !something_at(ctx.work / source_rel)) {
      ++tally.skipped;
      return;
    }
  }
  const auto last = ctx.last_use.find(source_rel);
  const bool may_move = last != ctx.last_use.end() && last->second == index;
  auto copied = make_folders_for(ctx, *dest);
  if (copied) copied = place_file(ctx.work / source_rel, dest->file(), may_move);
  if (!copied) {
    tally.fail(s, copied.error());
  } else {
    ++tally.applied;
  }
}

// For each extracted file that a selected path reads, the position of the
// last selected path that reads it.
std::unordered_map<std::string, std::size_t> last_uses(const ApplyContext& ctx,
                                                       const std::vector<std::string>& selected) {
  std::unordered_map<std::string, std::size_t> last;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const std::string& s = selected[i];
    if (!is_clean_relative_path(s) || ctx.merged_configs->contains(s)) continue;
    last[s] = i;
    if (ctx.single && !ctx.wanted.empty()) last[ctx.wanted + "/" + s] = i;
  }
  return last;
}

}  // namespace

std::expected<KeyedObject, std::string> alien_apply(const std::string& server_path, const std::string& zip_path,
                                                    const std::vector<std::string>& selected_files,
                                                    const std::map<std::string, std::string>& merged_configs,
                                                    const std::vector<std::string>& resource_folders) {
  auto resources = resolve_resources_dir(server_path);
  if (!resources) return std::unexpected(std::move(resources.error()));
  auto lock = lock_server(*resources);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto analysis = analyze_zip(zip_path);
  if (!analysis) return std::unexpected(std::move(analysis.error()));

  // ".", ".." or "" would name the category folder or its parent.
  for (const std::string& name : resource_folders) {
    if (!is_plain_component(name)) return std::unexpected(kNotAResourceName + name);
  }

  ApplyContext ctx;
  ctx.single = is_single_mode(*analysis);
  ctx.wanted = analysis->detected_script.value_or("");
  ctx.merged_configs = &merged_configs;
  if (ctx.single) {
    if (auto folder = find_script_folders(*resources, ctx.wanted, 0)) ctx.folders.add(ctx.wanted, std::move(*folder));
  } else {
    for (const std::string& name : resource_folders) {
      if (ctx.folders.find(name)) continue;
      if (auto folder = find_script_folders(*resources, name, 0)) ctx.folders.add(name, std::move(*folder));
    }
  }
  if (ctx.folders.empty()) {
    return std::unexpected("No matching script folders found on server. Looking for: " +
                           (ctx.single ? ctx.wanted : join(resource_folders, ", ")));
  }
  const stdfs::path first_folder(ctx.folders.entries().front().second);
  if (first_folder.has_parent_path() && first_folder.parent_path() != first_folder) {
    ctx.new_folder_parent = first_folder.parent_path();
  }

  // Every found folder is backed up before anything is written.
  std::vector<std::string> backup_ids;
  for (const auto& [name, folder] : ctx.folders.entries()) {
    auto backup = backup_script_folder(folder, name, kBackupReason);
    if (!backup) return std::unexpected("Backup failed for " + name + ": " + backup.error());
    backup_ids.push_back(backup->id);
  }

  // Private to this run, so no other process or user can change what it holds.
  auto work = make_work_folder("alien_apply");
  if (!work) return std::unexpected(std::move(work.error()));
  ctx.work = work->path();
  if (auto extracted = extract_zip(zip_path, ctx.work); !extracted)
    return std::unexpected(std::move(extracted.error()));

  ctx.last_use = last_uses(ctx, selected_files);
  Tally tally;
  for (std::size_t i = 0; i < selected_files.size(); ++i) apply_one(ctx, i, selected_files[i], tally);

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
