/*
 * Dispatches a command by name to its runner. invoke_handler finds the name in kCommands; the
 * runner takes each argument from the payload through an ArgumentSource, calls the operation and
 * turns its expected result into a Reply. A resolved Reply carries the operation's value as
 * compact JSON, and a rejected one carries its message as a JSON string. An unknown name gives no
 * Reply at all. A bad argument and an operation's error or escaped exception both become
 * rejections.
 */
#include "lib/commands/invoke_handler.h"

#include <exception>
#include <new>

#include "backups/alien_apply.h"
#include "backups/backup_store.h"
#include "conflicts/config_diff.h"
#include "conflicts/conflict_files.h"
#include "lib/commands/arguments.h"
#include "lib/commands/thin_commands.h"
#include "lib/json_forms.h"
#include "lib/settings.h"
#include "scanner/resources_dir.h"
#include "scanner/scan.h"
#include "zip_ops/analyze.h"
#include "zip_ops/download.h"

namespace kestravon {

namespace {

// body must already be JSON text; each helper below encodes the value before calling this.
Reply resolve(std::string body) { return Reply{.resolved = true, .body = std::move(body)}; }
// The message is encoded with json_string, so a rejection's body is JSON just like a resolution's.
Reply reject(const std::string& message) { return Reply{.resolved = false, .body = json_string(message)}; }

// For operations that return a record to_compact_json can write; an error becomes a rejection
// carrying its text.
template <class Record>
Reply record_reply(const std::expected<Record, std::string>& result) {
  return result ? resolve(to_compact_json(*result)) : reject(result.error());
}

// KeyedObject results are written by write_compact rather than to_compact_json.
Reply keyed_reply(const std::expected<KeyedObject, std::string>& result) {
  return result ? resolve(write_compact(*result)) : reject(result.error());
}

Reply text_reply(const std::expected<std::string, std::string>& result) {
  return result ? resolve(json_string(*result)) : reject(result.error());
}

// Operations with no value resolve to the JSON literal null.
Reply null_reply(const std::expected<void, std::string>& result) {
  return result ? resolve("null") : reject(result.error());
}

// Each runner takes its arguments in the table's order; the first that fails
// is the answer and the operation is not called.

Reply run_get_config(const ArgumentSource&) { return resolve(to_compact_json(load_config())); }

// An unreadable cfg stops here, and write_config is not called.
Reply run_save_config(const ArgumentSource& args) {
  const auto cfg = args.app_config("cfg");
  if (!cfg) return reject(cfg.error());
  return null_reply(write_config(*cfg));
}

Reply run_validate_server_directory(const ArgumentSource& args) {
  const auto path = args.text("path");
  if (!path) return reject(path.error());
  return text_reply(resolve_resources_dir(*path));
}

Reply run_scan_resources(const ArgumentSource& args) {
  const auto server_path = args.text("serverPath");
  if (!server_path) return reject(server_path.error());
  return record_reply(scan_server(*server_path));
}

Reply run_analyze_zip(const ArgumentSource& args) {
  const auto zip_path = args.text("zipPath");
  if (!zip_path) return reject(zip_path.error());
  return record_reply(analyze_zip(*zip_path));
}

Reply run_create_backup(const ArgumentSource& args) {
  const auto script_path = args.text("scriptPath");
  if (!script_path) return reject(script_path.error());
  const auto script_slug = args.text("scriptSlug");
  if (!script_slug) return reject(script_slug.error());
  const auto reason = args.text("reason");
  if (!reason) return reject(reason.error());
  return record_reply(backup_script_folder(*script_path, *script_slug, *reason));
}

Reply run_restore_backup(const ArgumentSource& args) {
  const auto backup_id = args.text("backupId");
  if (!backup_id) return reject(backup_id.error());
  return record_reply(restore_backup(*backup_id));
}

Reply run_list_backups(const ArgumentSource& args) {
  // A missing key and a null both reach list_backups as an empty optional.
  const auto script_slug = args.optional_text("scriptSlug");
  if (!script_slug) return reject(script_slug.error());
  return resolve(to_compact_json(list_backups(*script_slug)));
}

Reply run_delete_backup(const ArgumentSource& args) {
  const auto backup_id = args.text("backupId");
  if (!backup_id) return reject(backup_id.error());
  return null_reply(delete_backup(*backup_id));
}

Reply run_download_update(const ArgumentSource& args) {
  const auto script_slug = args.text("scriptSlug");
  if (!script_slug) return reject(script_slug.error());
  const auto version = args.optional_text("version");
  if (!version) return reject(version.error());
  return record_reply(download_update(*script_slug, *version));
}

// The count is sent as a bare JSON number, not as a string.
Reply run_cleanup_downloads(const ArgumentSource&) { return resolve(std::to_string(cleanup_downloads())); }

// Shared by plan_update and apply_update, which take the same three arguments and are passed in as
// function pointers. The manifest may be any JSON value, null included.
template <class Result>
Reply run_manifest_command(const ArgumentSource& args,
                           std::expected<Result, std::string> (*command)(const std::string&, const std::string&,
                                                                         const nlohmann::json&)) {
  const auto server_path = args.text("serverPath");
  if (!server_path) return reject(server_path.error());
  const auto zip_path = args.text("zipPath");
  if (!zip_path) return reject(zip_path.error());
  const auto manifest = args.any("manifest");
  if (!manifest) return reject(manifest.error());
  // **manifest refers into the payload, so the operation reads the manifest without a copy; the
  // payload must stay alive for the call.
  return record_reply(command(*server_path, *zip_path, **manifest));
}

Reply run_plan_update(const ArgumentSource& args) { return run_manifest_command(args, plan_update); }

Reply run_apply_update(const ArgumentSource& args) { return run_manifest_command(args, apply_update); }

Reply run_alien_analyze(const ArgumentSource& args) {
  const auto server_path = args.text("serverPath");
  if (!server_path) return reject(server_path.error());
  const auto zip_path = args.text("zipPath");
  if (!zip_path) return reject(zip_path.error());
  const auto script_slug = args.text("scriptSlug");
  if (!script_slug) return reject(script_slug.error());
  return record_reply(alien_analyze(*server_path, *zip_path, *script_slug));
}

// Arguments are read in the order listed. If both zipPath and selectedFiles are wrong, the
// rejection names zipPath.
Reply run_alien_apply(const ArgumentSource& args) {
  const auto server_path = args.text("serverPath");
  if (!server_path) return reject(server_path.error());
  const auto zip_path = args.text("zipPath");
  if (!zip_path) return reject(zip_path.error());
  const auto selected_files = args.texts("selectedFiles");
  if (!selected_files) return reject(selected_files.error());
  const auto merged_configs = args.text_map("mergedConfigs");
  if (!merged_configs) return reject(merged_configs.error());
  const auto resource_folders = args.texts("resourceFolders");
  if (!resource_folders) return reject(resource_folders.error());
  return keyed_reply(alien_apply(*server_path, *zip_path, *selected_files, *merged_configs, *resource_folders));
}

Reply run_read_config_diff(const ArgumentSource& args) {
  const auto server_path = args.text("serverPath");
  if (!server_path) return reject(server_path.error());
  const auto zip_path = args.text("zipPath");
  if (!zip_path) return reject(zip_path.error());
  const auto file_path = args.text("filePath");
  if (!file_path) return reject(file_path.error());
  return keyed_reply(read_config_diff(*server_path, *zip_path, *file_path));
}

Reply run_write_merged_config(const ArgumentSource& args) {
  const auto server_path = args.text("serverPath");
  if (!server_path) return reject(server_path.error());
  const auto script_slug = args.text("scriptSlug");
  if (!script_slug) return reject(script_slug.error());
  const auto file_path = args.text("filePath");
  if (!file_path) return reject(file_path.error());
  const auto merged_content = args.text("mergedContent");
  if (!merged_content) return reject(merged_content.error());
  return text_reply(write_merged_config(*server_path, *script_slug, *file_path, *merged_content));
}

Reply run_scan_conflicts(const ArgumentSource& args) {
  const auto server_path = args.text("serverPath");
  if (!server_path) return reject(server_path.error());
  return keyed_reply(scan_conflicts(*server_path));
}

Reply run_resolve_conflict(const ArgumentSource& args) {
  const auto original_path = args.text("originalPath");
  if (!original_path) return reject(original_path.error());
  const auto new_path = args.text("newPath");
  if (!new_path) return reject(new_path.error());
  const auto action = args.text("action");
  if (!action) return reject(action.error());
  // mergedContent may be absent or null; the other three arguments are required.
  const auto merged_content = args.optional_text("mergedContent");
  if (!merged_content) return reject(merged_content.error());
  return text_reply(resolve_conflict(*original_path, *new_path, *action, *merged_content));
}

struct Command {
  std::string_view name;
  Reply (*run)(const ArgumentSource&);
};

// Names are distinct, so the first match in invoke_handler is the only one. A new command needs a
// runner and an entry here, and its name must lie within the length bounds below or it is never
// found.
constexpr Command kCommands[] = {
    {"get_config", run_get_config},
    {"save_config", run_save_config},
    {"validate_server_directory", run_validate_server_directory},
    {"scan_resources", run_scan_resources},
    {"analyze_zip", run_analyze_zip},
    {"create_backup", run_create_backup},
    {"restore_backup", run_restore_backup},
    {"list_backups", run_list_backups},
    {"delete_backup", run_delete_backup},
    {"download_update", run_download_update},
    {"cleanup_downloads", run_cleanup_downloads},
    {"plan_update", run_plan_update},
    {"apply_update", run_apply_update},
    {"alien_analyze", run_alien_analyze},
    {"alien_apply", run_alien_apply},
    {"read_config_diff", run_read_config_diff},
    {"write_merged_config", run_write_merged_config},
    {"scan_conflicts", run_scan_conflicts},
    {"resolve_conflict", run_resolve_conflict},
};

// Every command name is this long; any other length is unknown at once.
constexpr std::size_t kShortestName = 10;
// "get_config" has 10 characters and "validate_server_directory" has 25; a new name outside 10 to
// 25 characters needs these bounds changed.
constexpr std::size_t kLongestName = 25;

}  // namespace

std::optional<Reply> invoke_handler(std::string_view command, const Payload& payload) {
  // Turns away unknown names of other lengths without comparing against the table.
  if (command.size() < kShortestName || command.size() > kLongestName) return std::nullopt;
  for (const Command& c : kCommands) {
    if (c.name != command) continue;
    // The core lets no exception escape; one that slips out of an operation
    // (allocation, a library's throw) becomes that call's failure.
    try {
      // c.name equals command here. Passing the table's view, which has static storage, gives the
      // source a name that outlives the call.
      return c.run(ArgumentSource(c.name, payload));
    } catch (const std::bad_alloc&) {
      return reject(out_of_memory(c.name));
    } catch (const std::exception& e) {
      return reject("Command " + std::string(c.name) + " failed: " + e.what());
    } catch (...) {
      // A thrown value that is not a std::exception has no text, so only the command is named.
      return reject("Command " + std::string(c.name) + " failed");
    }
  }
  // When no name matches the result is nullopt, not a rejection; command_not_found gives the text
  // for that case.
  return std::nullopt;
}

// Also used inside invoke_handler when a runner throws bad_alloc.
std::string out_of_memory(std::string_view command) {
  return "Command " + std::string(command) + " failed: Cannot allocate memory";
}

std::string command_not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace kestravon
