// The backup store: full copies of script folders, one folder per backup in the
// backups folder of the settings, each with a metadata file describing it.
//
// Every operation reads the settings anew. Backup ids name folders, so an id
// that is not one plain path component is refused before anything is touched.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backups/staged_restore.h"
#include "backups/tree_copy.h"
#include "lib/records.h"
#include "platform/local_time.h"

namespace kestravon {

// Whether a backup takes the readers' locks of its script folders
// (lock_folders_to_read), so that it copies each before or after a writer,
// never between; or runs under the write locks its caller already holds on
// them (an apply backing up what it is about to write, whose own lock a
// second one would wait for).
enum class FolderLocking { Take, HeldByCaller };

// Copies the folder at script_path (refused with "Script directory not
// found: " when it is no folder, and when the backups folder is it, or lies
// inside or around it) into a new backup named slug + "_" + the local time
// ("%Y%m%d_%H%M%S"); a second backup of the slug within the same second gets
// "_2", "_3", ... after that, so every backup is one state. Hidden files are
// copied; links below the folder are copied as links; every entry keeps its
// owner, group and mode as far as the runner may give them; named pipes,
// sockets and devices are left out; an entry that cannot be read fails the
// backup with its path. The copy is built in a private locked folder of the
// store, flushed to disk, described by its metadata and listed by one rename:
// a failure or a kill leaves no backup folder behind (the next backup or
// deletion clears a killed one's private folder). Then the slug's backups beyond
// max_backups are removed, newest kept by the instant created_at names (ties
// by id), this one always among them (0 removes them all, this one too). Answers the new
// backup's BackupInfo or the user-facing failure. Takes the folder's readers'
// locks, and answers their failure (kServerBusy while a writer holds it).
[[nodiscard]] std::expected<BackupInfo, std::string> backup_script_folder(const std::string& script_path,
                                                                          const std::string& script_slug,
                                                                          const std::string& reason);
// The same, locking as locking says.
[[nodiscard]] std::expected<BackupInfo, std::string> backup_script_folder(const std::string& script_path,
                                                                          const std::string& script_slug,
                                                                          const std::string& reason,
                                                                          FolderLocking locking);
// The same with the clock read for the id and for created_at.
[[nodiscard]] std::expected<BackupInfo, std::string> backup_script_folder(const std::string& script_path,
                                                                          const std::string& script_slug,
                                                                          const std::string& reason,
                                                                          const Clock& clock);
// Told each stage a backup reaches: "copied" (the files on disk, not yet
// described) and "described" (the metadata written, not yet listed); a test
// seam for a backup killed there.
using BackupStage = std::function<void(std::string_view stage)>;
// The same, telling reached each stage.
[[nodiscard]] std::expected<BackupInfo, std::string> backup_script_folder(const std::string& script_path,
                                                                          const std::string& script_slug,
                                                                          const std::string& reason, const Clock& clock,
                                                                          const BackupStage& reached);

// One script folder to back up in a batch.
struct BackupRequest {
  std::string script_path;
  std::string script_slug;
};
// What a batch made: the backups listed, in the requests' order, and the
// first failure in that order (the request's index and its text).
struct BackupBatch {
  std::vector<BackupInfo> made;
  std::optional<std::pair<std::size_t, std::string>> failure;
};
// Backs up each request as backup_script_folder does, with the same texts,
// copied side by side and flushed together: one flush of the store's file
// system covers every copy before any is described or listed, and the store
// is read once to prune every slug after them all, each as if pruned when
// listed. The backups before the first failure are listed; none after it is.
// The readers' locks of every folder are taken together, before any copy
// (unless the caller holds their write locks); their failure is the first.
[[nodiscard]] BackupBatch backup_script_folders(const std::vector<BackupRequest>& requests, const std::string& reason,
                                                FolderLocking locking = FolderLocking::Take);
// The same with the clock and the stage seam; "copied" and "described" are
// told once for the batch.
[[nodiscard]] BackupBatch backup_script_folders(const std::vector<BackupRequest>& requests, const std::string& reason,
                                                const Clock& clock, const BackupStage& reached,
                                                FolderLocking locking = FolderLocking::Take);

// Puts the backup's copy back into its script folder, which ends holding the
// copy plus what it had of links and files whose names begin with "." (where
// the copy has no file of that path). The new tree is built beside the folder
// and swapped in at once, so a failure leaves the folder as it was and says
// so. Refused before anything is touched: a backup missing some of the files
// its metadata counts, and a store that overlaps the script folder. The
// backup is not changed. Holds the script folder's write lock, on the place
// the folder has on disk, until it answers: the folder swapped in is locked
// before it takes the place of the one that held the lock.
[[nodiscard]] std::expected<BackupInfo, std::string> restore_backup(const std::string& backup_id);
// The same, telling reached once the restored tree is in place
// (a test seam for the moment between the exchange and the answer).
[[nodiscard]] std::expected<BackupInfo, std::string> restore_backup_in_stages(const std::string& backup_id,
                                                                              const RestoreStage& reached);

// Every backup with readable metadata, of one slug when given (compared byte
// for byte; "" is a slug like any other), newest first by created_at text,
// stable for equal texts. Never fails: what cannot be read is left out.
// Like every operation of the store, first clears what killed runs left in it
// (their private folders; never a live run's).
BackupList load_backup_list(const std::optional<std::string>& script_slug);

// Removes the backup's folder with everything in it: renamed first into a
// private folder of the store, so the backup leaves the list in one step and
// a removal cut short (even by a kill) leaves nothing listed-looking.
[[nodiscard]] std::expected<void, std::string> delete_backup(const std::string& backup_id);
// The same, asking proceed before each step, the rename first (a test seam
// for a removal that is cut short).
[[nodiscard]] std::expected<void, std::string> delete_backup_in_steps(const std::string& backup_id,
                                                                      const RemovalStep& proceed);

}  // namespace kestravon
