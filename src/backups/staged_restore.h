// Restoring a backup without ever leaving the script folder half done: the
// restored tree is built in a staging folder beside the script folder and
// exchanged with it in one step. The staging folder,
// ".NAME.kestravon-restore-<pid>-<n>", holds a lock file, locked while its
// restore runs, and the tree; a restore killed midway leaves it behind, and
// the next restore of the script removes it.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "lib/server_lock.h"

namespace kestravon {

// Told once the restored tree has taken the script folder's place (a test
// seam for the moment between the exchange and the end of the restore).
using RestoreStage = std::function<void()>;

// True when a and b name the same folder or one lies inside the other, links
// resolved (a part that does not exist yet is taken as written).
[[nodiscard]] bool folders_overlap(const std::filesystem::path& a, const std::filesystem::path& b);

// Makes script (an existing folder, or a link to one, which is then
// followed) hold the copy in backup_folder less its top-level metadata file,
// plus the links and the files named with a leading "." that script holds
// where the copy has nothing at that path. Failure: "Failed to restore
// <relative path>: <error>" or a failure to prepare or swap in the staging
// folder, each followed by "; the script folder was left unchanged" — which
// it was. First removes the staging folders of earlier restores of script
// whose lock is free (their restore is gone), never one that is held, and
// never through a link. lock holds the script folder's write lock; the
// restored tree is locked into it before the exchange, so the place stays
// held for as long as lock lives, whichever folder is in it.
[[nodiscard]] std::expected<void, std::string> restore_by_exchange(const std::filesystem::path& backup_folder,
                                                                   const std::filesystem::path& script,
                                                                   ServerLock& lock, const RestoreStage& reached = {});

}  // namespace kestravon
