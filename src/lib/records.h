// The records that cross the command bridge or live in the program's files.
// Field order is the JSON key order (see json_forms.h); texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestravon {

// The readers fill this through its field table. The two paths may be null or absent, but
// auto_backup and max_backups must be given, so the defaults here reach only a default-constructed
// value. A max_backups above the u32 maximum fails the read.
struct AppConfig {
  std::optional<std::string> server_path;
  std::optional<std::string> backup_path;
  bool auto_backup = true;
  std::uint32_t max_backups = 10;

  // Defaulted equality compares every member in order; only the three records read from outside
  // have it.
  bool operator==(const AppConfig&) const = default;
};

// The readers require every field, texts and lists alike, so an empty list must still be given as
// [].
struct UpdateManifest {
  std::string script_slug;
  std::string previous_version;
  std::string new_version;
  std::vector<std::string> changed_files;
  std::vector<std::string> protected_files;
  bool sql_required = false;
  std::vector<std::string> sql_files;
  bool force_replace = false;

  bool operator==(const UpdateManifest&) const = default;
};

struct BackupInfo {
  std::string id;
  std::string script_slug;
  std::string script_path;
  std::string backup_path;
  // Kept as the text given; the readers check only that it is a string.
  std::string created_at;
  // Read as u32 and u64, so a negative or out-of-range number in a metadata file fails the read
  // instead of wrapping.
  std::uint32_t file_count = 0;
  std::uint64_t size_bytes = 0;
  std::string reason;

  bool operator==(const BackupInfo&) const = default;
};

// Like every record here, it keeps byte sizes in std::uint64_t and counts in std::uint32_t, so a
// total over files past 4 GiB still fits.
struct BackupList {
  std::vector<BackupInfo> backups;
  std::uint64_t total_size = 0;
};

struct ScriptInfo {
  std::string name;
  std::string slug;
  std::string version;
  std::string path;
  // has_fxmanifest starts true while has_config and has_sql start false, so a default-constructed
  // ScriptInfo claims a manifest.
  bool has_fxmanifest = true;
  bool has_config = false;
  bool has_sql = false;
  std::uint32_t file_count = 0;
  std::vector<std::string> protected_files;
  std::vector<std::string> config_files;
  std::vector<std::string> sql_files;
};

struct ScanResult {
  std::string server_path;
  std::string resources_path;
  std::vector<ScriptInfo> scripts;
  std::uint32_t total_resources = 0;
  std::uint64_t scan_time_ms = 0;
};

// These enums have text names through the to_name overloads in json_forms.h.
enum class FileCategory { Config, Escrow, Sql, Manifest, Regular };

struct ZipFileEntry {
  std::string path;
  std::uint64_t size = 0;
  FileCategory category = FileCategory::Regular;
};

// detected_script and root_folder are its only optional members.
struct ZipAnalysis {
  std::string zip_path;
  std::optional<std::string> detected_script;
  std::uint32_t total_files = 0;
  std::uint64_t total_size = 0;
  std::vector<ZipFileEntry> files;
  std::vector<std::string> config_files;
  std::vector<std::string> escrow_files;
  std::vector<std::string> sql_files;
  std::vector<std::string> regular_files;
  bool has_fxmanifest = false;
  std::optional<std::string> root_folder;
  std::vector<std::string> resource_folders;
};

enum class FileStatus { Unchanged, Modified, New, Deleted, ConfigConflict };

// A default-constructed entry reads as an unchanged regular file of size zero on both sides.
struct ComparedFile {
  std::string path;
  FileCategory category = FileCategory::Regular;
  std::uint64_t zip_size = 0;
  std::uint64_t local_size = 0;
  FileStatus status = FileStatus::Unchanged;
};

struct ComparisonSummary {
  std::uint32_t unchanged_count = 0;
  std::uint32_t modified_count = 0;
  std::uint32_t new_count = 0;
  std::uint32_t deleted_count = 0;
  std::uint32_t config_conflict_count = 0;
  std::uint32_t escrow_count = 0;
  std::uint32_t sql_count = 0;
};

struct AlienComparison {
  std::string script_slug;
  std::string zip_path;
  std::string local_path;
  std::uint32_t total_files = 0;
  std::vector<ComparedFile> unchanged;
  std::vector<ComparedFile> modified;
  std::vector<ComparedFile> new_files;
  std::vector<ComparedFile> deleted;
  std::vector<ComparedFile> config_conflicts;
  std::vector<std::string> escrow_files;
  std::vector<std::string> sql_files;
  std::vector<std::string> new_resources;
  ComparisonSummary summary;
};

struct DownloadResult {
  std::string zip_path;
  std::string version;
  std::uint64_t size_bytes = 0;
};

enum class ActionKind { Replace, EscrowReplace, ConfigMerge, ConfigConflict, SqlMigration, NewFile };
enum class ActionStatus { Pending, Applied, Conflict, Failed };

struct PlannedAction {
  std::string path;
  ActionKind action = ActionKind::Replace;
  ActionStatus status = ActionStatus::Pending;
  std::string detail;
};

struct UpdatePlan {
  std::string script_slug;
  std::string from_version;
  std::string to_version;
  std::string backup_id;
  std::vector<PlannedAction> actions;
  std::uint32_t total_files = 0;
  std::uint32_t escrow_count = 0;
  std::uint32_t config_count = 0;
  std::uint32_t sql_count = 0;
  std::uint32_t conflict_count = 0;
};

// The type does not tie the four counters to the length of actions; whatever fills it must keep
// them consistent.
struct ApplyResult {
  bool success = false;
  std::string backup_id;
  std::uint32_t applied = 0;
  std::uint32_t skipped = 0;
  std::uint32_t conflicts = 0;
  std::uint32_t failed = 0;
  std::vector<PlannedAction> actions;
  std::string message;
};

// ConflictList, ConflictEntry, ConfigDiff (with DiffOperation, EqualLine,
// NumberedLine) and AlienApplyResult are built key by key as sorted JSON
// objects (KeyedObject in json_forms.h), not declared here.

}  // namespace kestravon
