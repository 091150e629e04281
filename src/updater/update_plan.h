// Manifest-driven update: planning. Finds the installed script, analyses the
// archive, backs the script up and says, file by file, what applying will do.
// Planning changes no file of the script; the backup it makes is a real one.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "lib/records.h"
#include "updater/update_paths.h"

namespace kestravon {

// The planned action (status Pending) for one file of the archive analysis,
// whose installed copy would be target. Only Regular and Config files look at
// the target; an unreadable target counts as missing or unmarked.
// protected_paths: protected_path_set(manifest).
[[nodiscard]] PlannedAction plan_file_action(const ZipFileEntry& file, const UpdateManifest& manifest,
                                             const PathSet& protected_paths, const std::filesystem::path& target);

// The plan for bringing the installed script manifest.script_slug from
// previous_version to new_version with the archive at zip_path. Fails, before
// anything is written, with the message of the script search or of the
// analysis; a failed backup answers the backup's message. A file of another
// resource of the archive is planned as Pending with foreign_resource_detail,
// never against the script folder.
[[nodiscard]] std::expected<UpdatePlan, std::string> build_update_plan(const std::string& server_path,
                                                                       const std::string& zip_path,
                                                                       const UpdateManifest& manifest);

}  // namespace kestravon
