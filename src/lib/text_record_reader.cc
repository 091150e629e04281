// The text forms of the readers, on nlohmann's SAX interface: its parser keeps
// the open brackets in a vector rather than on the call stack, and this reader
// only counts depth, so an unknown key's value may be nested arbitrarily deep.
#include <cstdint>
#include <optional>

#include "lib/readers.h"
#include "lib/record_fields.h"
#include "lib/value_description.h"

namespace kestravon {

namespace {

class RecordTextReader {
 public:
  explicit RecordTextReader(const RecordSpec& spec) : spec_(spec), slots_(spec.fields.size()) {}

  std::expected<FieldSlots, std::string> read(std::string_view text) {
    // The parser would skip a byte-order mark; the files must not start with one.
    if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected("expected value at line 1 column 1");
    bool ok = false;
    try {
      ok = nlohmann::json::sax_parse(text.begin(), text.end(), this);
    } catch (const std::exception& e) {
      return std::unexpected(std::string(e.what()));
    }
    if (!ok || !complete_) return std::unexpected(error_.empty() ? "invalid JSON" : error_);
    return std::move(slots_);
  }

  // The SAX interface.
  bool null() { return scalar(nlohmann::json(nullptr)); }
  bool boolean(bool v) { return scalar(nlohmann::json(v)); }
  bool number_integer(std::int64_t v) { return scalar(nlohmann::json(v)); }
  bool number_unsigned(std::uint64_t v) { return scalar(nlohmann::json(v)); }
  bool number_float(double v, const std::string&) { return scalar(nlohmann::json(v)); }
  bool string(std::string& v) { return skipping_ || scalar(nlohmann::json(std::move(v))); }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool start_object(std::size_t) { return open(nlohmann::json::object()); }
  bool start_array(std::size_t) { return open(nlohmann::json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name);
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e);

 private:
  enum class Shape { None, Object, Array };
  static constexpr std::size_t kUnknown = SIZE_MAX;

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }
  std::string expected_struct() const { return "struct " + std::string(spec_.name); }

  // The field that the value now starting at depth 1 is for, kUnknown to skip it.
  std::optional<std::size_t> next_target();
  bool scalar(const nlohmann::json& v);
  bool open(const nlohmann::json& kind);
  bool close();

  const RecordSpec& spec_;
  FieldSlots slots_;
  std::string error_;
  Shape shape_ = Shape::None;
  std::size_t depth_ = 0;                         // open brackets
  std::size_t target_ = kUnknown;                 // object shape: field of the last key
  std::size_t elements_ = 0;                      // array shape: elements begun
  bool skipping_ = false;                         // inside an unknown key's container value
  std::optional<std::vector<std::string>> list_;  // a list-of-text field being read
  std::size_t list_field_ = 0;
  bool complete_ = false;
};

bool RecordTextReader::key(std::string& name) {
  if (depth_ != 1) return true;  // a key inside a skipped value
  const auto index = spec_.visit_field(name);
  if (!index) {
    target_ = kUnknown;
    return true;
  }
  if (slots_[*index]) return fail("duplicate field `" + std::string(spec_.fields[*index].name) + "`");
  target_ = *index;
  return true;
}

bool RecordTextReader::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
  // "[json.exception.parse_error.101] parse error at line 1, column 5: ..." without the tag.
  std::string_view what = e.what();
  if (const auto end = what.find("] "); what.starts_with("[json.exception.") && end != std::string_view::npos) {
    what.remove_prefix(end + 2);
  }
  return fail(std::string(what));
}

std::optional<std::size_t> RecordTextReader::next_target() {
  if (shape_ == Shape::Object) return target_;
  if (elements_ >= spec_.fields.size()) {
    fail("trailing characters");
    return std::nullopt;
  }
  return elements_++;
}

bool RecordTextReader::scalar(const nlohmann::json& v) {
  if (depth_ == 0) return fail(invalid_type(v, expected_struct()));
  if (depth_ > 1) {
    if (skipping_) return true;
    if (!v.is_string()) return fail(invalid_type(v, "a string"));
    list_->push_back(v.get<std::string>());
    return true;
  }
  const auto target = next_target();
  if (!target) return false;
  if (*target == kUnknown) return true;
  auto field = convert_field(v, spec_.fields[*target].type);
  if (!field) return fail(std::move(field.error()));
  slots_[*target] = std::move(*field);
  return true;
}

bool RecordTextReader::open(const nlohmann::json& kind) {
  if (depth_ == 0) {
    shape_ = kind.is_object() ? Shape::Object : Shape::Array;
    depth_ = 1;
    return true;
  }
  if (depth_ > 1) {
    if (!skipping_) return fail(invalid_type(kind, "a string"));  // inside a list of texts
    ++depth_;
    return true;
  }
  const auto target = next_target();
  if (!target) return false;
  if (*target == kUnknown) {
    skipping_ = true;
  } else if (const FieldType type = spec_.fields[*target].type; type == FieldType::TextList && kind.is_array()) {
    list_.emplace();
    list_field_ = *target;
  } else {
    return fail(invalid_type(kind, expected_text(type)));
  }
  ++depth_;
  return true;
}

bool RecordTextReader::close() {
  --depth_;
  if (depth_ == 1) {
    if (list_) {
      slots_[list_field_] = FieldValue(std::move(*list_));
      list_.reset();
    }
    skipping_ = false;
  } else if (depth_ == 0) {
    if (shape_ == Shape::Object) {
      if (auto missing = first_missing_field(spec_, slots_)) return fail(std::move(*missing));
    } else if (elements_ < spec_.fields.size()) {
      return fail(too_few_elements(spec_, elements_));
    }
    complete_ = true;
  }
  return true;
}

}  // namespace

std::expected<AppConfig, std::string> parse_app_config(std::string_view text) {
  auto slots = RecordTextReader(kAppConfigSpec).read(text);
  if (!slots) return std::unexpected(std::move(slots.error()));
  return app_config_from_slots(*slots);
}

std::expected<BackupInfo, std::string> parse_backup_info(std::string_view text) {
  auto slots = RecordTextReader(kBackupInfoSpec).read(text);
  if (!slots) return std::unexpected(std::move(slots.error()));
  return backup_info_from_slots(*slots);
}

}  // namespace kestravon
