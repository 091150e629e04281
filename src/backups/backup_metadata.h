// The metadata file of one backup: its name, and reading and writing it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/records.h"

namespace kestravon {

inline constexpr std::string_view kBackupMetadataName = ".kestravon_backup.json";

// Why a metadata file could not be had.
enum class MetadataFault { Unreadable, Invalid };

// The BackupInfo stored in backup_folder. Unreadable when the file cannot be
// read as UTF-8 text, Invalid when it is not a valid BackupInfo.
[[nodiscard]] std::expected<BackupInfo, MetadataFault> read_backup_metadata(const std::filesystem::path& backup_folder);

// Writes info in the pretty form under a temporary name, flushes it to disk and
// renames it into place, so a listed backup never has a half-written file.
// With flush_follows the caller flushes the file system before the backup is
// listed, and the file and its folder are not flushed on their own.
// Failure: the system's error text.
[[nodiscard]] std::expected<void, std::string> write_backup_metadata(const std::filesystem::path& backup_folder,
                                                                     const BackupInfo& info,
                                                                     bool flush_follows = false);

}  // namespace kestravon
