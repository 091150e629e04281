// The chunked content probe must agree with the whole-content checks however the
// content is cut, and the manifest expressions must survive any UTF-8 text.
// Input: one byte that seeds the chunk sizes, then the content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text/utf8.h"
#include "scanner/content_probe.h"
#include "scanner/manifest_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  unsigned seed = data[0];
  const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);

  kestravon::ContentProbe probe;
  for (std::size_t at = 0; at < content.size();) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t chunk = 1 + (seed >> 16) % 9;
    probe.take(content.substr(at, chunk));
    at += chunk;
  }
  const bool valid = kestravon::is_valid_utf8(content);
  if (probe.length() != content.size()) std::abort();
  if (probe.valid_utf8() != valid) std::abort();
  if (probe.known_invalid_utf8() && valid) std::abort();
  if (probe.zero_in_head() != (content.substr(0, 100).find('\0') != std::string_view::npos)) std::abort();
  if (probe.starts_with_cfx() != content.starts_with("CFX")) std::abort();

  if (valid) {
    kestravon::ManifestFields fields = kestravon::read_manifest_fields(content);
    if (fields.name && fields.name->empty()) std::abort();
    if (fields.version && fields.version->empty()) std::abort();
  }
  return 0;
}
