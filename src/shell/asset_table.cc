/*
 * Looks up, decompresses and types the files of the embedded page. find_asset searches linearly by
 * exact path, decode_asset inflates one file's Brotli stream and checks it against its recorded
 * size, and content_type_for maps a path's extension to the type it is served with.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace kestravon {

const AssetFile* find_asset(const AssetTable& table, std::string_view path) {
  for (const AssetFile& f : table.files) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

std::expected<std::string, std::string> decode_asset(const AssetFile& file) {
  // One spare byte shows a stream that decodes to more than recorded.
  std::string out(file.size + 1, '\0');
  std::size_t decoded = out.size();
  // decoded goes in as the buffer's capacity and comes back as the number of bytes written.
  const BrotliDecoderResult r = BrotliDecoderDecompress(file.stored.size(), file.stored.data(), &decoded,
                                                        reinterpret_cast<std::uint8_t*>(out.data()));
  // For a recorded size of 10 the buffer holds 11; a stream that decodes to 11 or more bytes fills
  // the spare byte or runs out of room, and one that decodes to 9 leaves decoded below 10, so
  // either way the file is refused.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != file.size) {
    return std::unexpected("Embedded file " + std::string(file.path) + " is damaged");
  }
  out.resize(decoded);
  return out;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name, as in "/v1.2/readme", so such a path has
  // no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  const std::string_view ext = path.substr(dot);
  for (const auto& [suffix, type] : kTypes) {
    // Only the path's letters are lower-cased, so ".PNG" matches ".png"; both lengths must agree,
    // so ".js" never matches ".json".
    if (std::equal(ext.begin(), ext.end(), suffix.begin(), suffix.end(),
                   [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; }))
      return type;
  }
  return "application/octet-stream";
}

}  // namespace kestravon
