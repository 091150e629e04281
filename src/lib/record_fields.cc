/*
 * Turns one JSON value into one record field, then fills a record from its converted fields. At
 * compile time, each record's field tuple from record_fields.h becomes a table of names and
 * FieldTypes. A RecordSpec joins that table with a matcher that maps a key to its declaration
 * index. A reader converts values with convert_field into FieldSlots at those indices, checks
 * completeness with first_missing_field, and then calls the record's *_from_slots, which moves
 * each slot into the member with the same index.
 */
#include "lib/record_fields.h"

#include <array>
#include <limits>
#include <type_traits>

#include "lib/value_description.h"

namespace kestravon {

namespace {

// Maps a member type to its FieldType; only the six types the field lists use are mapped.
// std::uint32_t is kept apart from std::uint64_t so that its range can be checked.
template <class T>
constexpr FieldType field_type_of() {
  if constexpr (std::is_same_v<T, std::string>) return FieldType::Text;
  if constexpr (std::is_same_v<T, std::optional<std::string>>) return FieldType::OptionalText;
  if constexpr (std::is_same_v<T, bool>) return FieldType::Boolean;
  if constexpr (std::is_same_v<T, std::vector<std::string>>) return FieldType::TextList;
  if constexpr (std::is_same_v<T, std::uint32_t>) return FieldType::U32;
  if constexpr (std::is_same_v<T, std::uint64_t>) return FieldType::U64;
}

// The field table of a field list: names and types in declaration order.
template <class Fields>
constexpr auto field_specs(const Fields& fields) {
  // Expands the tuple into an array of the same length and order, so entry i of the table is field
  // i of the tuple; kAppConfigFields gives four specs: two OptionalText, then Boolean, then U32.
  return std::apply(
      [](const auto&... field) {
        return std::array<FieldSpec, sizeof...(field)>{
            FieldSpec{field.name, field_type_of<typename std::remove_cvref_t<decltype(field)>::Value>()}...};
      },
      fields);
}

constexpr auto kUpdateManifestSpecs = field_specs(kUpdateManifestFields);
constexpr auto kAppConfigSpecs = field_specs(kAppConfigFields);
constexpr auto kBackupInfoSpecs = field_specs(kBackupInfoFields);

// The parser stores a non-negative integer as number_unsigned and a negative one as
// number_integer, so both kinds are checked against max. For u32, 4294967296 gives "invalid value:
// integer `4294967296`, expected u32", and -1 gives the same message with `-1`. A float such as
// 3.0 gets the invalid type message instead.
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

// The value of slot i (present unless the field is an optional text) as the member's type.
template <class T>
T take_field(FieldSlots& slots, std::size_t i) {
  // An absent slot and a null (monostate) both give nullopt, so an optional text may be left out
  // or given as null.
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    if (!slots[i] || !std::holds_alternative<std::string>(*slots[i])) return std::nullopt;
    return std::move(std::get<std::string>(*slots[i]));
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    // convert_unsigned already checked the value against the u32 maximum, so the narrowing keeps
    // it whole.
    return static_cast<std::uint32_t>(std::get<std::uint64_t>(*slots[i]));
  } else {
    // Requires a filled slot, which first_missing_field guarantees for required fields; the value
    // is moved out, so a set of slots can build only one record.
    return std::move(std::get<T>(*slots[i]));
  }
}

template <class Record, class Fields>
Record record_from_slots(const Fields& fields, FieldSlots& slots) {
  Record record;
  std::size_t i = 0;
  // The comma fold runs left to right, so i++ gives each field the slot of its declaration index,
  // the same index the readers filled through the spec table.
  std::apply(
      [&](const auto&... field) {
        ((record.*(field.member) = take_field<typename std::remove_cvref_t<decltype(field)>::Value>(slots, i++)), ...);
      },
      fields);
  return record;
}

}  // namespace

namespace {

// A linear search by exact bytes, so a key that differs only in letter case matches nothing.
std::optional<std::size_t> field_index(std::span<const FieldSpec> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == key) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> visit_update_manifest_field(std::string_view key) {
  return field_index(kUpdateManifestSpecs, key);
}

std::optional<std::size_t> visit_app_config_field(std::string_view key) { return field_index(kAppConfigSpecs, key); }

std::optional<std::size_t> visit_backup_info_field(std::string_view key) { return field_index(kBackupInfoSpecs, key); }

const RecordSpec kUpdateManifestSpec{"UpdateManifest", kUpdateManifestSpecs, visit_update_manifest_field};
const RecordSpec kAppConfigSpec{"AppConfig", kAppConfigSpecs, visit_app_config_field};
const RecordSpec kBackupInfoSpec{"BackupInfo", kBackupInfoSpecs, visit_backup_info_field};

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
      // Null is accepted only for an optional text; any other value falls through to the string
      // check, so 5 fails as not a string.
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
        // The first non-string element fails the whole list, and the message describes that
        // element, not the array.
        if (!element.is_string()) return std::unexpected(invalid_type(element, "a string"));
        texts.push_back(element.get<std::string>());
      }
      return FieldValue(std::move(texts));
    }
    case FieldType::U32:
      return convert_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32");
    case FieldType::U64:
      // No value exceeds the uint64_t maximum, so for u64 only negative integers and non-integers
      // fail.
      return convert_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
  }
  return std::unexpected(invalid_type(value, expected_text(type)));
}

std::optional<std::string> first_missing_field(const RecordSpec& spec, const FieldSlots& slots) {
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    // Optional texts are skipped, so an AppConfig object holding only server_path answers "missing
    // field `auto_backup`"; the default in records.h does not make that field optional.
    if (spec.fields[i].type == FieldType::OptionalText) continue;
    if (i >= slots.size() || !slots[i]) return "missing field `" + std::string(spec.fields[i].name) + "`";
  }
  return std::nullopt;
}

// n is the number of elements given; a three-element array for AppConfig gives "invalid length 3,
// expected struct AppConfig with 4 elements".
std::string too_few_elements(const RecordSpec& spec, std::size_t n) {
  return "invalid length " + std::to_string(n) + ", expected struct " + std::string(spec.name) + " with " +
         std::to_string(spec.fields.size()) + " elements";
}

UpdateManifest update_manifest_from_slots(FieldSlots& slots) {
  return record_from_slots<UpdateManifest>(kUpdateManifestFields, slots);
}

AppConfig app_config_from_slots(FieldSlots& slots) { return record_from_slots<AppConfig>(kAppConfigFields, slots); }

BackupInfo backup_info_from_slots(FieldSlots& slots) { return record_from_slots<BackupInfo>(kBackupInfoFields, slots); }

}  // namespace kestravon
