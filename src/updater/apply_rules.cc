#include "updater/apply_rules.h"

#include <algorithm>
#include <array>

#include "conflicts/conflict_files.h"
#include "platform/fs/dir_listing.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/input_file.h"
#include "platform/fs/whole_file.h"
#include "platform/os_error.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"
#include "updater/user_markers.h"

namespace kestravon {

namespace stdfs = std::filesystem;

namespace {

constexpr std::size_t kMinProtectedSize = 11;
constexpr std::size_t kNulWindow = 100;

// copy_with_dirs, or the same placement by a rename when the source may move.
std::expected<void, std::string> place(const stdfs::path& source, const stdfs::path& target, SourceUse use,
                                       fs::FolderFlushes& flushes, fs::ReplacedFiles* replaced) {
  if (use != SourceUse::Copy) {
    const fs::WriteOptions options{
        .like = {}, .flushes = &flushes, .source_flushed = use == SourceUse::MoveFlushed, .replaced = replaced};
    // Most targets' folders exist already, so try the rename before creating any.
    const std::error_code ec = fs::move_file_whole(source, target, options);
    if (!ec) return {};
    if (ec == std::errc::no_such_file_or_directory && !fs::create_folders(target.parent_path(), flushes) &&
        !fs::move_file_whole(source, target, options)) {
      return {};
    }
  }
  // Different volumes, or a failure that the copy reports in its own words.
  return copy_with_dirs(source, target, flushes, replaced);
}

PlannedAction outcome(const std::string& path, ActionKind kind, std::expected<void, std::string> done,
                      std::string success_detail) {
  if (!done) return PlannedAction{path, kind, ActionStatus::Failed, std::move(done.error())};
  return PlannedAction{path, kind, ActionStatus::Applied, std::move(success_detail)};
}

}  // namespace

bool is_update_config_path(std::string_view lower_path) {
  static constexpr std::array<std::string_view, 5> kEndings = {"shared.lua", "settings.lua", "locales.lua", ".yaml",
                                                               ".yml"};
  if (lower_path.find("config") != std::string_view::npos) return true;
  for (std::string_view ending : kEndings) {
    if (lower_path.ends_with(ending)) return true;
  }
  return lower_path.ends_with(".json") && lower_path.find("package") == std::string_view::npos;
}

bool has_protected_content(const stdfs::path& source) {
  const std::expected<std::string, std::string> read = fs::read_whole_file(source);
  if (!read || read->size() < kMinProtectedSize) return false;
  const std::string& bytes = *read;
  const std::string_view head = std::string_view(bytes).substr(0, kNulWindow);
  return head.find('\0') != std::string_view::npos || !is_valid_utf8(bytes);
}

std::expected<void, std::string> copy_with_dirs(const stdfs::path& source, const stdfs::path& target,
                                                fs::FolderFlushes& flushes, fs::ReplacedFiles* replaced) {
  if (const std::error_code ec = fs::create_folders(target.parent_path(), flushes))
    return std::unexpected("Failed to create directory: " + os_error_text(ec));
  if (auto copied = fs::copy_file_whole(source, target, {.like = {}, .flushes = &flushes, .replaced = replaced});
      !copied)
    return std::unexpected("Failed to copy file: " + os_error_text(copied.error()));
  return {};
}

PlannedAction apply_file(const std::string& path, const stdfs::path& source, const stdfs::path& target,
                         const UpdateManifest& manifest, const PathSet& protected_paths, fs::FolderFlushes& flushes,
                         SourceUse use, fs::ReplacedFiles* replaced) {
  const std::string lower = to_lower_full(path);

  const bool listed_protected = protected_paths.contains(path);
  if (listed_protected || (lower.ends_with(".lua") && has_protected_content(source))) {
    return outcome(path, ActionKind::EscrowReplace, place(source, target, use, flushes, replaced),
                   "Protected file replaced");
  }

  if (lower.ends_with(".sql")) {
    return outcome(path, ActionKind::SqlMigration, place(source, target, use, flushes, replaced),
                   "SQL file placed — execute manually or via migration tool");
  }

  if (!is_update_config_path(lower) || manifest.force_replace) {
    const bool existed = fs::exists(target);
    std::expected<void, std::string> copied = place(source, target, use, flushes, replaced);
    if (!copied) return PlannedAction{path, ActionKind::Replace, ActionStatus::Failed, std::move(copied.error())};
    return PlannedAction{path, existed ? ActionKind::Replace : ActionKind::NewFile, ActionStatus::Applied,
                         "File updated"};
  }

  if (fs::exists(target) && has_user_markers(target)) {
    const std::string name = conflict_file_name(target.filename().string());
    const stdfs::path conflict = target.parent_path() / name;
    // Never more open than the file it stands beside: it takes that file's attributes.
    const fs::WriteOptions options{
        .like = target, .flushes = &flushes, .source_flushed = use == SourceUse::MoveFlushed};
    // A rename that fails (another volume) falls back to the copy, whose failure is the answer.
    const bool moved = use != SourceUse::Copy && !fs::move_file_whole(source, conflict, options);
    if (!moved) {
      if (auto copied = fs::copy_file_whole(source, conflict, options); !copied) {
        return PlannedAction{path, ActionKind::ConfigConflict, ActionStatus::Failed,
                             "Failed to save conflict file: " + os_error_text(copied.error())};
      }
    }
    return PlannedAction{path, ActionKind::ConfigConflict, ActionStatus::Conflict,
                         "Local changes detected — new version saved as " + name};
  }

  return outcome(path, ActionKind::ConfigMerge, place(source, target, use, flushes, replaced),
                 "Config updated (no local changes detected)");
}

}  // namespace kestravon
