/*
 * Reads and writes the JSON metadata file kept inside each backup folder. Reading fails as
 * Unreadable for a missing or non-UTF-8 file, and as Invalid when parsing fails. Writing turns the
 * BackupInfo into pretty JSON; with flush_follows it goes through a WriteBatch that leaves
 * flushing to the caller's later file-system flush, otherwise the file is written whole on its
 * own.
 */
#include "backups/backup_metadata.h"

#include "lib/json_forms.h"
#include "lib/readers.h"
#include "platform/fs/input_file.h"
#include "platform/fs/whole_file.h"
#include "platform/os_error.h"
#include "platform/text/utf8.h"

namespace kestravon {

std::expected<BackupInfo, MetadataFault> read_backup_metadata(const std::filesystem::path& backup_folder) {
  const auto text = fs::read_whole_file(backup_folder / kBackupMetadataName);
  // A missing file and bad UTF-8 both come out as Unreadable, so a caller cannot tell them apart.
  if (!text || !is_valid_utf8(*text)) return std::unexpected(MetadataFault::Unreadable);
  auto info = parse_backup_info(*text);
  if (!info) return std::unexpected(MetadataFault::Invalid);
  return std::move(*info);
}

std::expected<void, std::string> write_backup_metadata(const std::filesystem::path& backup_folder,
                                                       const BackupInfo& info, bool flush_follows) {
  const std::filesystem::path file = backup_folder / kBackupMetadataName;
  const std::string text = to_pretty_json(info);
  // The file system's flush covers the file and its folder: neither is flushed here.
  fs::WriteBatch covered(fs::WriteBatch::Durability::kFileSystemFlushFollows);
  const std::error_code ec = flush_follows ? covered.write(file, text) : fs::write_file_whole(file, text);
  if (ec) return std::unexpected(os_error_text(ec));
  static_cast<void>(covered.finish());
  return {};
}

}  // namespace kestravon
