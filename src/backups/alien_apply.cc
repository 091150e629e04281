#include "backups/alien_apply.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "backups/backup_store.h"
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
};

// Where a selected path goes: the file, and the resource folder that the
// apply creates for it when the archive brings a resource not installed yet.
struct Destination {
  stdfs::path file;
  std::optional<stdfs::path> new_folder;
};

// Where selected path s goes, or none when it goes nowhere. Counts a skip
// where one is due; a multi-mode path without "/" is passed over silently.
std::optional<Destination> destination_of(const ApplyContext& ctx, const std::string& s, Tally& tally) {
  if (ctx.single) return Destination{stdfs::path(ctx.folders.entries().front().second) / s, std::nullopt};
  const std::size_t slash = s.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string first = s.substr(0, slash);
  // "a//x" leaves "/x", which a join would take as a root and leave the folder.
  const std::size_t rest_start = s.find_first_not_of('/', slash);
  const std::string rest = rest_start == std::string::npos ? std::string() : s.substr(rest_start);
  if (const std::string* folder = ctx.folders.find(first))
    return Destination{stdfs::path(*folder) / rest, std::nullopt};
  if (!ctx.new_folder_parent) {
    ++tally.skipped;
    return std::nullopt;
  }
  const stdfs::path created = *ctx.new_folder_parent / first;
  return Destination{created / rest, created};
}

// Makes the folders that dest's file goes into.
std::expected<void, std::string> make_folders_for(const Destination& dest) {
  if (dest.new_folder) {
    if (const std::error_code ec = fs::create_folders(*dest.new_folder)) return std::unexpected(os_error_text(ec));
  }
  if (const std::error_code ec = fs::create_folders(dest.file.parent_path())) return std::unexpected(os_error_text(ec));
  return {};
}

void apply_one(const ApplyContext& ctx, const std::string& s, Tally& tally) {
  if (!is_contained_relative_path(s)) {
    ++tally.skipped;
    return;
  }
  const std::optional<Destination> dest = destination_of(ctx, s, tally);
  if (!dest) return;

  if (const auto merged = ctx.merged_configs->find(s); merged != ctx.merged_configs->end()) {
    auto written = make_folders_for(*dest);
    if (written) written = replace_file_text(dest->file, merged->second);
    if (!written) {
      tally.fail(s, written.error());
    } else {
      ++tally.merged;
    }
    return;
  }

  stdfs::path source = ctx.work / s;
  if (!something_at(source)) {
    const stdfs::path under_script = ctx.work / ctx.wanted / s;
    if (!ctx.single || !something_at(under_script)) {
      ++tally.skipped;
      return;
    }
    source = under_script;
  }
  auto copied = make_folders_for(*dest);
  if (copied) {
    if (auto bytes = copy_regular_file(source, dest->file); !bytes) copied = std::unexpected(std::move(bytes.error()));
  }
  if (!copied) {
    tally.fail(s, copied.error());
  } else {
    ++tally.applied;
  }
}

}  // namespace

std::expected<KeyedObject, std::string> alien_apply(const std::string& server_path, const std::string& zip_path,
                                                    const std::vector<std::string>& selected_files,
                                                    const std::map<std::string, std::string>& merged_configs,
                                                    const std::vector<std::string>& resource_folders) {
  auto resources = resolve_resources_dir(server_path);
  if (!resources) return std::unexpected(std::move(resources.error()));
  auto analysis = analyze_zip(zip_path);
  if (!analysis) return std::unexpected(std::move(analysis.error()));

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

  ctx.work = extract_temp_dir() / "alien_apply";
  // A leftover that cannot be removed fails the extraction into it.
  static_cast<void>(fs::remove_tree(ctx.work));
  if (auto extracted = extract_zip(zip_path, ctx.work); !extracted)
    return std::unexpected(std::move(extracted.error()));

  Tally tally;
  for (const std::string& s : selected_files) apply_one(ctx, s, tally);
  // A work folder left behind is removed before the next apply.
  static_cast<void>(fs::remove_tree(ctx.work));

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
