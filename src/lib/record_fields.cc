#include "lib/record_fields.h"

#include <limits>

#include "lib/value_description.h"

namespace kestravon {

namespace {

constexpr FieldSpec kUpdateManifestFields[] = {
    {"script_slug", FieldType::Text},         {"previous_version", FieldType::Text},
    {"new_version", FieldType::Text},         {"changed_files", FieldType::TextList},
    {"protected_files", FieldType::TextList}, {"sql_required", FieldType::Boolean},
    {"sql_files", FieldType::TextList},       {"force_replace", FieldType::Boolean},
};

constexpr FieldSpec kAppConfigFields[] = {
    {"server_path", FieldType::OptionalText},
    {"backup_path", FieldType::OptionalText},
    {"auto_backup", FieldType::Boolean},
    {"max_backups", FieldType::U32},
};

constexpr FieldSpec kBackupInfoFields[] = {
    {"id", FieldType::Text},          {"script_slug", FieldType::Text}, {"script_path", FieldType::Text},
    {"backup_path", FieldType::Text}, {"created_at", FieldType::Text},  {"file_count", FieldType::U32},
    {"size_bytes", FieldType::U64},   {"reason", FieldType::Text},
};

std::expected<FieldValue, std::string> convert_unsigned(const nlohmann::json& value, std::uint64_t max,
                                                        std::string_view expected) {
  using Kind = nlohmann::json::value_t;
  const auto out_of_range = [&](const std::string& digits) {
    return std::unexpected("invalid value: integer `" + digits + "`, expected " + std::string(expected));
  };
  switch (value.type()) {
    case Kind::number_unsigned: {
      const auto v = value.get<std::uint64_t>();
      if (v > max) return out_of_range(std::to_string(v));
      return FieldValue(v);
    }
    case Kind::number_integer: {
      const auto v = value.get<std::int64_t>();
      if (v < 0 || static_cast<std::uint64_t>(v) > max) return out_of_range(std::to_string(v));
      return FieldValue(static_cast<std::uint64_t>(v));
    }
    default:
      return std::unexpected(invalid_type(value, expected));
  }
}

std::string take_text(FieldSlots& slots, std::size_t i) { return std::move(std::get<std::string>(*slots[i])); }

std::optional<std::string> take_optional_text(FieldSlots& slots, std::size_t i) {
  if (!slots[i] || !std::holds_alternative<std::string>(*slots[i])) return std::nullopt;
  return std::move(std::get<std::string>(*slots[i]));
}

std::vector<std::string> take_texts(FieldSlots& slots, std::size_t i) {
  return std::move(std::get<std::vector<std::string>>(*slots[i]));
}

bool take_bool(const FieldSlots& slots, std::size_t i) { return std::get<bool>(*slots[i]); }

std::uint64_t take_number(const FieldSlots& slots, std::size_t i) { return std::get<std::uint64_t>(*slots[i]); }

}  // namespace

namespace {

template <std::size_t N>
std::optional<std::size_t> field_index(const FieldSpec (&fields)[N], std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].name == key) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> visit_update_manifest_field(std::string_view key) {
  return field_index(kUpdateManifestFields, key);
}

std::optional<std::size_t> visit_app_config_field(std::string_view key) { return field_index(kAppConfigFields, key); }

std::optional<std::size_t> visit_backup_info_field(std::string_view key) { return field_index(kBackupInfoFields, key); }

const RecordSpec kUpdateManifestSpec{"UpdateManifest", kUpdateManifestFields, visit_update_manifest_field};
const RecordSpec kAppConfigSpec{"AppConfig", kAppConfigFields, visit_app_config_field};
const RecordSpec kBackupInfoSpec{"BackupInfo", kBackupInfoFields, visit_backup_info_field};

std::string_view expected_text(FieldType type) {
  switch (type) {
    case FieldType::Text:
    case FieldType::OptionalText:
      return "a string";
    case FieldType::Boolean:
      return "a boolean";
    case FieldType::TextList:
      return "a sequence";
    case FieldType::U32:
      return "u32";
    case FieldType::U64:
      return "u64";
  }
  return "a string";
}

std::expected<FieldValue, std::string> convert_field(const nlohmann::json& value, FieldType type) {
  switch (type) {
    case FieldType::OptionalText:
      if (value.is_null()) return FieldValue(std::monostate());
      [[fallthrough]];
    case FieldType::Text:
      if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
      return FieldValue(value.get<std::string>());
    case FieldType::Boolean:
      if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
      return FieldValue(value.get<bool>());
    case FieldType::TextList: {
      if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
      std::vector<std::string> texts;
      texts.reserve(value.size());
      for (const auto& element : value) {
        if (!element.is_string()) return std::unexpected(invalid_type(element, "a string"));
        texts.push_back(element.get<std::string>());
      }
      return FieldValue(std::move(texts));
    }
    case FieldType::U32:
      return convert_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32");
    case FieldType::U64:
      return convert_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
  }
  return std::unexpected(invalid_type(value, expected_text(type)));
}

std::optional<std::string> first_missing_field(const RecordSpec& spec, const FieldSlots& slots) {
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if (spec.fields[i].type == FieldType::OptionalText) continue;
    if (i >= slots.size() || !slots[i]) return "missing field `" + std::string(spec.fields[i].name) + "`";
  }
  return std::nullopt;
}

std::string too_few_elements(const RecordSpec& spec, std::size_t n) {
  return "invalid length " + std::to_string(n) + ", expected struct " + std::string(spec.name) + " with " +
         std::to_string(spec.fields.size()) + " elements";
}

UpdateManifest update_manifest_from_slots(FieldSlots& slots) {
  UpdateManifest m;
  m.script_slug = take_text(slots, 0);
  m.previous_version = take_text(slots, 1);
  m.new_version = take_text(slots, 2);
  m.changed_files = take_texts(slots, 3);
  m.protected_files = take_texts(slots, 4);
  m.sql_required = take_bool(slots, 5);
  m.sql_files = take_texts(slots, 6);
  m.force_replace = take_bool(slots, 7);
  return m;
}

AppConfig app_config_from_slots(FieldSlots& slots) {
  AppConfig c;
  c.server_path = take_optional_text(slots, 0);
  c.backup_path = take_optional_text(slots, 1);
  c.auto_backup = take_bool(slots, 2);
  c.max_backups = static_cast<std::uint32_t>(take_number(slots, 3));
  return c;
}

BackupInfo backup_info_from_slots(FieldSlots& slots) {
  BackupInfo b;
  b.id = take_text(slots, 0);
  b.script_slug = take_text(slots, 1);
  b.script_path = take_text(slots, 2);
  b.backup_path = take_text(slots, 3);
  b.created_at = take_text(slots, 4);
  b.file_count = static_cast<std::uint32_t>(take_number(slots, 5));
  b.size_bytes = take_number(slots, 6);
  b.reason = take_text(slots, 7);
  return b;
}

}  // namespace kestravon
