/*
 * Writes a merged text over one file inside a script folder on the server. The relative path is
 * checked first. The script folder is then found under the server's resources folder and locked.
 * The current file, or link, is kept as a safety copy beside it before the merged text replaces
 * it. Each failure returns a message and stops before the next step, so the write is never reached
 * after a failed safety copy.
 */
#include <filesystem>
#include <system_error>

#include "conflicts/config_diff.h"
#include "lib/server_lock.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_rules.h"
#include "platform/fs/whole_file.h"
#include "platform/os_error.h"
#include "scanner/folder_search.h"
#include "scanner/resources_dir.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

// config.lua -> config.lua.kestravon-backup; a name without an extension
// (no "." after its first character) gets one more ".": config..kestravon-backup.
stdfs::path safety_copy_path(const stdfs::path& target) {
  // The search starts at index 1 so a leading dot does not count: ".env" has no later dot and
  // becomes ".env..kestravon-backup".
  std::string name = target.filename().string();
  if (name.find('.', 1) == std::string::npos) name += ".";
  name += ".kestravon-backup";
  return target.parent_path() / name;
}

}  // namespace

std::expected<std::string, std::string> write_merged_config(const std::string& server_path,
                                                            const std::string& script_slug,
                                                            const std::string& file_path,
                                                            const std::string& merged_content) {
  if (!is_clean_relative_path(file_path)) {
    return std::unexpected("Path is not inside the script folder: " + file_path);
  }
  auto resources = resolve_resources_dir(server_path);
  if (!resources) return std::unexpected(std::move(resources.error()));
  const auto folder = find_script_folders(*resources, script_slug, 0);
  if (!folder) return std::unexpected("Script '" + script_slug + "' not found on server");
  // lock stays in scope until the function returns, so it spans both the safety copy and the
  // write.
  auto lock = lock_script_folder(*folder);
  if (!lock) return std::unexpected(std::move(lock.error()));

  const stdfs::path target = stdfs::path(*folder) / file_path;
  if (fs::passes_through_link(*folder, file_path)) return std::unexpected(std::string(kLinkedPath) + file_path);
  std::error_code ec;
  if (fs::is_link(target)) {
    // The write replaces the link; its safety copy is the link itself.
    const stdfs::path pointed = stdfs::read_symlink(target, ec);
    const stdfs::path copy = safety_copy_path(target);
    std::error_code made = ec;
    if (!made) made = fs::remove_entry(copy);
    if (!made) made = fs::create_link(pointed, copy);
    // The first error among reading the link, removing the old copy and making the new link is
    // reported, and the target is left unwritten.
    if (made) return std::unexpected("Failed to backup: " + os_error_text(made));
  } else if (stdfs::exists(stdfs::status(target, ec))) {
    // Whole or not at all: an earlier safety copy is never cut.
    if (auto copied = fs::copy_file_whole(target, safety_copy_path(target), {.like = target}); !copied)
      return std::unexpected("Failed to backup: " + os_error_text(copied.error()));
  }
  // Also reached when the target does not exist; such a target gets no safety copy and the write
  // creates it.
  if (const std::error_code ec = fs::write_file_whole(target, merged_content)) {
    return std::unexpected("Failed to write merged file: " + os_error_text(ec));
  }
  return "Merged config written: " + file_path;
}

}  // namespace kestravon
