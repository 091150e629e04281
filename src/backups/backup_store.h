// The backup store: one folder per backup with a metadata file.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "lib/records.h"

namespace kestravon {

[[nodiscard]] std::expected<BackupInfo, std::string> backup_script_folder(const std::string& script_path,
                                                                         const std::string& script_slug,
                                                                         const std::string& reason);
[[nodiscard]] std::expected<BackupInfo, std::string> restore_backup(const std::string& backup_id);
BackupList load_backup_list(const std::optional<std::string>& script_slug);
[[nodiscard]] std::expected<void, std::string> delete_backup(const std::string& backup_id);

}  // namespace kestravon
