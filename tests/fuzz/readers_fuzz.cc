// The record readers on arbitrary bytes: the text readers directly, the value
// readers and the bridge's argument extraction on whatever parses as JSON. Whatever is read back must survive a
// write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "commands/arguments.h"
#include "lib/json_forms.h"
#include "lib/readers.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto cfg = kestravon::parse_app_config(text)) {
    const auto again = kestravon::parse_app_config(kestravon::to_pretty_json(*cfg));
    check(again && *again == *cfg);
  }
  if (const auto info = kestravon::parse_backup_info(text)) {
    const auto again = kestravon::parse_backup_info(kestravon::to_pretty_json(*info));
    check(again && *again == *info);
  }

  kestravon::Payload payload(nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false));
  const nlohmann::json& value = std::get<nlohmann::json>(payload);
  if (value.is_discarded()) return 0;
  (void)kestravon::update_manifest_from_value(value);
  if (const auto cfg = kestravon::app_config_from_value(value)) {
    const auto again = kestravon::parse_app_config(kestravon::to_compact_json(*cfg));
    check(again && *again == *cfg);
  }

  const kestravon::ArgumentSource args("fuzz_command", payload);
  for (const char* key : {"a", "b", "cfg"}) {
    (void)args.text(key);
    (void)args.optional_text(key);
    (void)args.texts(key);
    (void)args.text_map(key);
    (void)args.app_config(key);
    check(args.any(key).has_value() == (value.is_object() && value.contains(key)));
  }
  return 0;
}
