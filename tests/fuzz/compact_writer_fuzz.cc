// The replies' compact writer against nlohmann's own dump() on arbitrary bytes:
// the bytes as one text, as keys and values of an object, and (when they parse)
// as a JSON value with its numbers and nesting. Any difference is a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lib/compact_writer.h"

namespace {

template <class Json>
void same(const Json& j) {
  std::string written;
  kestravon::append_compact(written, j);
  if (written != j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  same(nlohmann::json(std::string(text)));

  // Lines as alternating keys and values.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  std::string key;
  bool is_key = true;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string piece(text.substr(start, end - start));
    if (is_key) {
      key = piece;
    } else {
      object[key] = piece;
    }
    is_key = !is_key;
    start = end + 1;
  }
  same(object);

  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_discarded()) {
    same(parsed);
    same(nlohmann::ordered_json::parse(text, nullptr, false));
  }
  return 0;
}
