#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "conflicts/conflict_files.h"
#include "lib/atomic_write.h"
#include "platform/fs/input_file.h"
#include "platform/os_error.h"

namespace kestravon {

namespace stdfs = std::filesystem;

namespace {

bool has_parent_step(const stdfs::path& p) {
  for (const stdfs::path& part : p) {
    if (part == "..") return true;
  }
  return false;
}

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

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Creates or truncates path and writes text; the system's error text on failure.
std::expected<void, std::string> write_in_place(const stdfs::path& path, std::string_view text) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return std::unexpected(os_error_text_errno());
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
    return std::unexpected(os_error_text_errno());
  }
  if (std::fclose(file.release()) != 0) return std::unexpected(os_error_text_errno());
  return {};
}

// Replaces the owner's file whole through a temporary file, so a failed write
// (a full disk) cannot cost the owner edits that no backup holds. Only a folder
// that refuses new files makes it rewrite the file in place.
std::expected<void, std::string> replace_text(const stdfs::path& path, std::string_view text) {
  auto replaced = replace_file_contents(path, text);
  if (replaced) return {};
  if (replaced.error() == std::errc::permission_denied || replaced.error() == std::errc::operation_not_permitted) {
    return write_in_place(path, text);
  }
  return std::unexpected(os_error_text(replaced.error()));
}

std::expected<void, std::string> remove_conflict_file(const stdfs::path& conflict) {
  std::error_code ec;
  stdfs::remove(conflict, ec);
  if (ec) return std::unexpected("Failed to remove .kestravon-new: " + os_error_text(ec));
  return {};
}

}  // namespace

std::expected<std::string, std::string> resolve_conflict(const std::string& original_path,
                                                         const std::string& new_path, const std::string& action,
                                                         const std::optional<std::string>& merged_content) {
  const stdfs::path original(original_path);
  const stdfs::path conflict(new_path);
  if (!is_conflict_pair(original, conflict)) {
    return std::unexpected("The two paths are not a conflict pair: expected a .kestravon-new file and its local file in the same folder");
  }

  std::error_code ec;
  const stdfs::file_status st = stdfs::status(conflict, ec);
  if (ec || !stdfs::exists(st)) return std::unexpected("Conflict file not found — may have already been resolved");

  if (action == "keep_mine") {
    if (auto removed = remove_conflict_file(conflict); !removed) return std::unexpected(removed.error());
    return "Kept your version — conflict file removed";
  }
  if (action == "accept_new") {
    auto text = fs::read_whole_file(conflict);
    if (!text) return std::unexpected("Failed to replace original: " + text.error());
    if (auto replaced = replace_text(original, *text); !replaced) {
      return std::unexpected("Failed to replace original: " + replaced.error());
    }
    if (auto removed = remove_conflict_file(conflict); !removed) return std::unexpected(removed.error());
    return "Accepted developer version — original replaced";
  }
  if (action == "merge") {
    if (!merged_content) return std::unexpected("No merged content provided");
    if (auto written = replace_text(original, *merged_content); !written) {
      return std::unexpected("Failed to write merged content: " + written.error());
    }
    if (auto removed = remove_conflict_file(conflict); !removed) return std::unexpected(removed.error());
    return "Merged content written — conflict resolved";
  }
  return std::unexpected("Unknown action: " + action);
}

}  // namespace kestravon
