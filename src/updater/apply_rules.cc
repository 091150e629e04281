/*
 * Decides how one extracted update file is written and reports it as a PlannedAction. apply_file
 * tries its rules in a fixed order: protected, SQL, ordinary or force_replace, marked config, then
 * other config. The first that holds sets the action kind and message. place runs each write
 * through Placement::put and words any error as a folder or copy failure. outcome turns that
 * result into Applied or Failed. Only the marked-config rule writes beside the target instead of
 * over it.
 */
#include "updater/apply_rules.h"

#include <algorithm>
#include <array>

#include "conflicts/conflict_files.h"
#include "platform/fs/dir_listing.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/input_file.h"
#include "platform/os_error.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"
#include "updater/user_markers.h"

namespace kestravon {

namespace stdfs = std::filesystem;

namespace {

// Files under 11 bytes are never protected by content. The NUL search covers the first 100 bytes;
// the UTF-8 check covers the whole file.
constexpr std::size_t kMinProtectedSize = 11;
constexpr std::size_t kNulWindow = 100;

// Puts source at target through placement, the failure in the update's words.
std::expected<void, std::string> place(Placement& placement, const stdfs::path& source, const stdfs::path& target,
                                       bool may_move) {
  auto put = placement.put(source, target, may_move);
  if (put) return {};
  const char* what = put.error().making_folder ? "Failed to create directory: " : "Failed to copy file: ";
  return std::unexpected(what + os_error_text(put.error().error));
}

PlannedAction outcome(const std::string& path, ActionKind kind, std::expected<void, std::string> done,
                      std::string success_detail) {
  // A failure keeps the kind it was given.
  if (!done) return PlannedAction{path, kind, ActionStatus::Failed, std::move(done.error())};
  return PlannedAction{path, kind, ActionStatus::Applied, std::move(success_detail)};
}

}  // namespace

bool is_update_config_path(std::string_view lower_path) {
  static constexpr std::array<std::string_view, 5> kEndings = {"shared.lua", "settings.lua", "locales.lua", ".yaml",
                                                               ".yml"};
  // "config" anywhere counts, a folder name included, so "res/config/items.lua" is a config path.
  if (lower_path.find("config") != std::string_view::npos) return true;
  for (std::string_view ending : kEndings) {
    if (lower_path.ends_with(ending)) return true;
  }
  // "data.json" is config; "package.json" and "package-lock.json" are not.
  return lower_path.ends_with(".json") && lower_path.find("package") == std::string_view::npos;
}

bool has_protected_content(const stdfs::path& source) {
  const std::expected<std::string, std::string> read = fs::read_whole_file(source);
  if (!read || read->size() < kMinProtectedSize) return false;
  const std::string& bytes = *read;
  const std::string_view head = std::string_view(bytes).substr(0, kNulWindow);
  // A NUL is valid UTF-8. So a NUL at byte 5 marks a file protected, but one at byte 150 in
  // otherwise valid UTF-8 does not.
  return head.find('\0') != std::string_view::npos || !is_valid_utf8(bytes);
}

std::expected<void, std::string> copy_with_dirs(const stdfs::path& source, const stdfs::path& target,
                                                Placement& placement) {
  // Never moves, so source stays where it is.
  return place(placement, source, target, false);
}

PlannedAction apply_file(const std::string& path, const stdfs::path& source, const stdfs::path& target,
                         const UpdateManifest& manifest, const PathSet& protected_paths, Placement& placement,
                         bool may_move) {
  // Lowered once so the suffix tests ignore case: "Init.LUA" counts as Lua.
  const std::string lower = to_lower_full(path);

  const bool listed_protected = protected_paths.contains(path);
  // Only .lua files have their contents read.
  if (listed_protected || (lower.ends_with(".lua") && has_protected_content(source))) {
    return outcome(path, ActionKind::EscrowReplace, place(placement, source, target, may_move),
                   "Protected file replaced");
  }

  if (lower.ends_with(".sql")) {
    return outcome(path, ActionKind::SqlMigration, place(placement, source, target, may_move),
                   "SQL file placed — execute manually or via migration tool");
  }

  // force_replace also sends config files down this path, so they overwrite without the marker
  // check.
  if (!is_update_config_path(lower) || manifest.force_replace) {
    // Checked before writing, since target exists afterwards. It picks Replace or NewFile.
    const bool existed = fs::exists(target);
    std::expected<void, std::string> copied = place(placement, source, target, may_move);
    // A failed write is reported as Replace even when target did not exist.
    if (!copied) return PlannedAction{path, ActionKind::Replace, ActionStatus::Failed, std::move(copied.error())};
    return PlannedAction{path, existed ? ActionKind::Replace : ActionKind::NewFile, ActionStatus::Applied,
                         "File updated"};
  }

  // A config whose target is missing or carries no markers falls through and is written over
  // target.
  if (fs::exists(target) && has_user_markers(target)) {
    const std::string name = conflict_file_name(target.filename().string());
    const stdfs::path conflict = target.parent_path() / name;
    // Never more open than the file it stands beside: it takes that file's
    // attributes. A rename that fails (another volume) falls back to the
    // copy, whose failure is the answer.
    if (auto put = placement.put(source, conflict, may_move, {.like = target}); !put) {
      return PlannedAction{path, ActionKind::ConfigConflict, ActionStatus::Failed,
                           "Failed to save conflict file: " + os_error_text(put.error().error)};
    }
    // Conflict rather than Applied: the installed file is left untouched.
    return PlannedAction{path, ActionKind::ConfigConflict, ActionStatus::Conflict,
                         "Local changes detected — new version saved as " + name};
  }

  return outcome(path, ActionKind::ConfigMerge, place(placement, source, target, may_move),
                 "Config updated (no local changes detected)");
}

}  // namespace kestravon
