// Manifest-driven update: applying. Backs the installed script up, extracts
// the archive into a temporary folder of its own and handles every extracted
// file by the rules of apply_rules.h; an edited configuration file keeps the
// owner's text and gets the new version beside it as a conflict file.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "lib/records.h"

namespace kestravon {

// The summary sentence for the counts of an applied update.
[[nodiscard]] std::string apply_summary(std::uint32_t applied, std::uint32_t conflicts, std::uint32_t failed,
                                        const std::string& backup_id);

// Applies the archive at zip_path to the installed script manifest.script_slug.
// Fails with the message of the script search, the backup, the extraction or
// the analysis; nothing of the script folder has changed then. Once files are
// handled it always answers an ApplyResult: a file that fails is recorded in
// its action and counted, and the others go on (the backup is the way back).
// A path that, less its prefix, would leave the script folder (kPathLeavesFolder)
// or pass through a linked folder in it (kPathThroughLink) is never written
// and counts as failed, and so does a member that the extraction refused
// (its name would leave the work folder, names no file, or holds a NUL byte:
// kNameHoldsNul), listed in member order. A member of another resource of
// the archive (ResourceMembers) is never extracted nor placed: it is listed
// in member order as Pending with foreign_resource_detail and counts as
// skipped. Holds the script folder's write
// lock (lock_script_folder) and extracts into a private work folder of its
// own (make_work_folder); a file that cannot move from there is copied beside
// its target and renamed over it, so a failed copy leaves the installed file
// as it was.
[[nodiscard]] std::expected<ApplyResult, std::string> apply_update_files(const std::string& server_path,
                                                                         const std::string& zip_path,
                                                                         const UpdateManifest& manifest);

}  // namespace kestravon
