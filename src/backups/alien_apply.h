// Applying an update archive that has no update manifest, file by file as the
// owner chose: every installed folder it touches is backed up first, chosen
// archive files are copied over the installed ones and merged texts written.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "lib/json_forms.h"

namespace kestravon {

// The AlienApplyResult (applied, backup_ids, errors, failed, merged, message,
// skipped, success) as a key-by-key object, or the failure message of a step
// before any file is written: resolving the server folder, analysing the
// archive, finding no installed folder, a backup, or the extraction.
// selected_files and the keys of merged_configs are archive-relative paths;
// one that is absolute, names a drive or has an empty, "." or ".." component
// is skipped and never written. A resource folder name that is empty, "." or
// ".." is refused ("Not a resource folder name: NAME"). Holds the write
// lock of every folder it writes into (lock_script_folders), extracts into a
// private work folder (make_work_folder) and moves each chosen file from there
// into place (a work folder whose files are all chosen, once each, and whose
// destination is not there yet moves whole); where a file cannot move
// (another file system, a path chosen twice) a copy replaces the installed
// file once complete, so a failed copy leaves it whole. A path whose way
// passes through a linked folder is listed in errors; a file that is a link
// is replaced, never written through. Only folders backed up or made by this
// call are written: a path whose new resource folder is there already is
// skipped, and listed in errors with unbacked_folder_reason. Once files are being written the
// answer is always a result: a file that fails is counted and listed in
// errors, the others go on.
[[nodiscard]] std::expected<KeyedObject, std::string> alien_apply(
    const std::string& server_path, const std::string& zip_path, const std::vector<std::string>& selected_files,
    const std::map<std::string, std::string>& merged_configs, const std::vector<std::string>& resource_folders);

}  // namespace kestravon
