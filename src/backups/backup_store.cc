#include "backups/backup_store.h"

#include "lib/not_built.h"

namespace kestravon {

std::expected<BackupInfo, std::string> backup_script_folder(const std::string&, const std::string&,
                                                            const std::string&) {
  return std::unexpected(not_built("create_backup"));
}

std::expected<BackupInfo, std::string> restore_backup(const std::string&) {
  return std::unexpected(not_built("restore_backup"));
}

BackupList load_backup_list(const std::optional<std::string>&) { return {}; }

std::expected<void, std::string> delete_backup(const std::string&) {
  return std::unexpected(not_built("delete_backup"));
}

}  // namespace kestravon
