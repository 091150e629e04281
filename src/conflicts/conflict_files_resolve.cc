#include <filesystem>
#include <string_view>

#include "conflicts/config_diff.h"
#include "conflicts/conflict_files.h"
#include "lib/server_lock.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/input_file.h"
#include "platform/fs/path_rules.h"
#include "platform/fs/whole_file.h"
#include "platform/os_error.h"

namespace kestravon {

namespace stdfs = std::filesystem;

namespace {

// new_path names a conflict file and original_path its local file, in the same
// folder. Paths that climb with ".." are refused outright, so the folder test
// cannot be satisfied by a detour.
bool is_conflict_pair(const stdfs::path& original, const stdfs::path& conflict) {
  // The system would cut a path at a NUL byte and name another file.
  if (original.native().find('\0') != std::string::npos || conflict.native().find('\0') != std::string::npos) {
    return false;
  }
  if (has_parent_step(original) || has_parent_step(conflict)) return false;
  const std::string conflict_name = conflict.filename().string();
  if (conflict_name.find(kConflictSuffix) == std::string::npos) return false;
  const std::string local_name = conflict_local_name(conflict_name);
  if (local_name.empty() || local_name == "." || local_name == "..") return false;
  if (original.filename().string() != local_name) return false;
  return original.parent_path().lexically_normal() == conflict.parent_path().lexically_normal();
}

std::expected<void, std::string> remove_conflict_file(const stdfs::path& conflict) {
  if (const std::error_code ec = fs::remove_entry(conflict))
    return std::unexpected("Failed to remove .kestravon-new: " + os_error_text(ec));
  return {};
}

}  // namespace

std::expected<std::string, std::string> resolve_conflict(const std::string& original_path, const std::string& new_path,
                                                         const std::string& action,
                                                         const std::optional<std::string>& merged_content) {
  const stdfs::path original(original_path);
  const stdfs::path conflict(new_path);
  if (!is_conflict_pair(original, conflict)) {
    return std::unexpected(
        "The two paths are not a conflict pair: expected a .kestravon-new file and its local file in the same folder");
  }

  // Both files lie in one folder: the lock of that folder excludes every
  // command that writes into it or into a script folder that holds it.
  auto lock = lock_script_folder(original.parent_path());
  if (!lock) return std::unexpected(std::move(lock.error()));
  const stdfs::path resources = resources_folder_above(original);
  // A linked folder on the way would carry the write out of the server.
  if (fs::passes_through_link(resources, original.lexically_relative(resources))) {
    return std::unexpected(std::string(kLinkedPath) + original_path);
  }

  std::error_code ec;
  const stdfs::file_status st = stdfs::status(conflict, ec);
  if (ec || !stdfs::exists(st)) return std::unexpected("Conflict file not found — may have already been resolved");

  if (action == "keep_mine") {
    if (auto removed = remove_conflict_file(conflict); !removed) return std::unexpected(removed.error());
    return "Kept your version — conflict file removed";
  }
  // A conflict file that a shared (sticky) folder keeps fails the settling
  // before the owner's file is replaced, not after.
  if (action == "accept_new" || action == "merge") {
    if (const std::error_code ec = fs::sticky_folder_allows_removal(conflict))
      return std::unexpected("Failed to remove .kestravon-new: " + os_error_text(ec));
  }
  if (action == "accept_new") {
    auto text = fs::read_whole_file(conflict);
    if (!text) return std::unexpected("Failed to replace original: " + text.error());
    if (const std::error_code ec = fs::write_file_whole(original, *text)) {
      return std::unexpected("Failed to replace original: " + os_error_text(ec));
    }
    if (auto removed = remove_conflict_file(conflict); !removed) return std::unexpected(removed.error());
    return "Accepted developer version — original replaced";
  }
  if (action == "merge") {
    if (!merged_content) return std::unexpected("No merged content provided");
    if (const std::error_code ec = fs::write_file_whole(original, *merged_content)) {
      return std::unexpected("Failed to write merged content: " + os_error_text(ec));
    }
    if (auto removed = remove_conflict_file(conflict); !removed) return std::unexpected(removed.error());
    return "Merged content written — conflict resolved";
  }
  return std::unexpected("Unknown action: " + action);
}

}  // namespace kestravon
