// The field lists of the records that come in from outside (UpdateManifest,
// AppConfig, BackupInfo) and the conversion of one JSON value to one field.
// Each record's one list (name and member, in declaration order) drives its
// readers and its writer, so a field cannot be added to one and not the other.
// Shared by the value readers, the text readers and the JSON forms; not for
// other modules.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "lib/records.h"

namespace kestravon {

enum class FieldType { Text, OptionalText, Boolean, TextList, U32, U64 };

struct FieldSpec {
  std::string_view name;
  FieldType type;
};

// A record's name ("AppConfig"), its fields in declaration order, and its
// field matcher: the index of the field named exactly key (letter case
// included), none for an unknown key.
struct RecordSpec {
  std::string_view name;
  std::span<const FieldSpec> fields;
  std::optional<std::size_t> (*visit_field)(std::string_view key);
};

// One converted field: monostate is an optional text given as null; the
// integers share std::uint64_t.
using FieldValue = std::variant<std::monostate, std::string, bool, std::uint64_t, std::vector<std::string>>;
// The fields seen so far, by declaration index.
using FieldSlots = std::vector<std::optional<FieldValue>>;

// One field of Record: its JSON key and the member it is read into and written from.
template <class Record, class T>
struct Field {
  using Value = T;
  std::string_view name;
  T Record::*member;
};
// Spelled out for compilers without deduction for aggregates (clang 16).
template <class Record, class T>
Field(std::string_view, T Record::*) -> Field<Record, T>;

inline constexpr std::tuple kUpdateManifestFields{
    Field{"script_slug", &UpdateManifest::script_slug},
    Field{"previous_version", &UpdateManifest::previous_version},
    Field{"new_version", &UpdateManifest::new_version},
    Field{"changed_files", &UpdateManifest::changed_files},
    Field{"protected_files", &UpdateManifest::protected_files},
    Field{"sql_required", &UpdateManifest::sql_required},
    Field{"sql_files", &UpdateManifest::sql_files},
    Field{"force_replace", &UpdateManifest::force_replace},
};

inline constexpr std::tuple kAppConfigFields{
    Field{"server_path", &AppConfig::server_path},
    Field{"backup_path", &AppConfig::backup_path},
    Field{"auto_backup", &AppConfig::auto_backup},
    Field{"max_backups", &AppConfig::max_backups},
};

inline constexpr std::tuple kBackupInfoFields{
    Field{"id", &BackupInfo::id},
    Field{"script_slug", &BackupInfo::script_slug},
    Field{"script_path", &BackupInfo::script_path},
    Field{"backup_path", &BackupInfo::backup_path},
    Field{"created_at", &BackupInfo::created_at},
    Field{"file_count", &BackupInfo::file_count},
    Field{"size_bytes", &BackupInfo::size_bytes},
    Field{"reason", &BackupInfo::reason},
};

extern const RecordSpec kUpdateManifestSpec;
extern const RecordSpec kAppConfigSpec;
extern const RecordSpec kBackupInfoSpec;

// The field matchers of the three records.
std::optional<std::size_t> visit_update_manifest_field(std::string_view key);
std::optional<std::size_t> visit_app_config_field(std::string_view key);
std::optional<std::size_t> visit_backup_info_field(std::string_view key);

// value converted to a field of the given type, or the reader's message.
[[nodiscard]] std::expected<FieldValue, std::string> convert_field(const nlohmann::json& value, FieldType type);

// What a failure of a field of this type says it expected: "a string", "u32" ...
std::string_view expected_text(FieldType type);

// "missing field `name`" for the first required field absent from slots, in
// declaration order; optional texts are never required.
std::optional<std::string> first_missing_field(const RecordSpec& spec, const FieldSlots& slots);

// "invalid length n, expected struct Name with k elements".
std::string too_few_elements(const RecordSpec& spec, std::size_t n);

// The records built from complete slots (every required field present).
UpdateManifest update_manifest_from_slots(FieldSlots& slots);
AppConfig app_config_from_slots(FieldSlots& slots);
BackupInfo backup_info_from_slots(FieldSlots& slots);

}  // namespace kestravon
