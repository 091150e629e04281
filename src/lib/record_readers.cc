/*
 * Reads the records that come from outside out of parsed JSON in two steps. First, a slots
 * function fills FieldSlots by key or by position through the record's RecordSpec. Then build
 * either passes the failure on or hands the complete slots to the record's *_from_slots; each
 * public reader is one such pairing.
 */
#include "lib/readers.h"
#include "lib/record_fields.h"
#include "lib/value_description.h"

namespace kestravon {

namespace {

std::expected<FieldSlots, std::string> slots_from_map(const nlohmann::json& object, const RecordSpec& spec) {
  if (!object.is_object()) return std::unexpected(invalid_type(object, "struct " + std::string(spec.name)));
  FieldSlots slots(spec.fields.size());
  // A parsed nlohmann::json object yields its keys in ascending byte order, and that is the order
  // in which conversions fail. For AppConfig {"max_backups":"x","auto_backup":1}, the boolean
  // failure of auto_backup is reported first. A bad value is always reported before a missing
  // field.
  for (const auto& [key, value] : object.items()) {
    const auto index = spec.visit_field(key);
    if (!index) continue;
    auto field = convert_field(value, spec.fields[*index].type);
    if (!field) return std::unexpected(std::move(field.error()));
    slots[*index] = std::move(*field);
  }
  if (auto missing = first_missing_field(spec, slots)) return std::unexpected(std::move(*missing));
  return slots;
}

std::expected<FieldSlots, std::string> slots_from_seq(const nlohmann::json& array, const RecordSpec& spec) {
  if (!array.is_array()) return std::unexpected(invalid_type(array, "struct " + std::string(spec.name)));
  FieldSlots slots(spec.fields.size());
  const std::size_t n = spec.fields.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Every position is required, optional texts included (null stands for none). Elements are
    // converted as they are reached, so a bad second element is reported before a short length.
    if (i >= array.size()) return std::unexpected(too_few_elements(spec, i));
    auto field = convert_field(array[i], spec.fields[i].type);
    if (!field) return std::unexpected(std::move(field.error()));
    slots[i] = std::move(*field);
  }
  // Extra elements are counted only after all n have converted, and they are never examined; five
  // elements for AppConfig give "invalid length 5, expected fewer elements in array".
  if (array.size() > n) {
    return std::unexpected("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
  }
  return slots;
}

std::expected<FieldSlots, std::string> slots_from_value(const nlohmann::json& value, const RecordSpec& spec) {
  if (value.is_array()) return slots_from_seq(value, spec);
  // Any non-array, null or a number included, goes to slots_from_map, whose check answers the
  // invalid type message naming the struct.
  return slots_from_map(value, spec);
}

template <class Record>
std::expected<Record, std::string> build(std::expected<FieldSlots, std::string> slots,
                                         Record (*from_slots)(FieldSlots&)) {
  // Both slots functions return only complete slots, which from_slots requires.
  if (!slots) return std::unexpected(std::move(slots.error()));
  return from_slots(*slots);
}

}  // namespace

std::expected<UpdateManifest, std::string> update_manifest_from_map(const nlohmann::json& object) {
  return build(slots_from_map(object, kUpdateManifestSpec), update_manifest_from_slots);
}

std::expected<UpdateManifest, std::string> update_manifest_from_seq(const nlohmann::json& array) {
  return build(slots_from_seq(array, kUpdateManifestSpec), update_manifest_from_slots);
}

std::expected<UpdateManifest, std::string> update_manifest_from_value(const nlohmann::json& value) {
  return build(slots_from_value(value, kUpdateManifestSpec), update_manifest_from_slots);
}

std::expected<AppConfig, std::string> app_config_from_map(const nlohmann::json& object) {
  return build(slots_from_map(object, kAppConfigSpec), app_config_from_slots);
}

std::expected<AppConfig, std::string> app_config_from_seq(const nlohmann::json& array) {
  return build(slots_from_seq(array, kAppConfigSpec), app_config_from_slots);
}

std::expected<AppConfig, std::string> app_config_from_value(const nlohmann::json& value) {
  return build(slots_from_value(value, kAppConfigSpec), app_config_from_slots);
}

}  // namespace kestravon
