// The embedded page: every file of the built interface, stored
// Brotli-compressed in the program and looked up by its path.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace kestravon {

// One embedded file. The views point into static data of the program.
struct AssetFile {
  std::string_view path;                  // "/index.html", "/assets/index-x.js"
  std::span<const unsigned char> stored;  // Brotli stream
  std::size_t size = 0;                   // bytes once decoded
};

struct AssetTable {
  std::span<const AssetFile> files;
};

// The table generated from the built page at build time (tools/embed_assets).
AssetTable embedded_assets();

// The file stored under exactly `path`, or nullptr.
const AssetFile* find_asset(const AssetTable& table, std::string_view path);

// The decoded bytes of `file`; fails when the stream is damaged or does not
// decode to the recorded size.
[[nodiscard]] std::expected<std::string, std::string> decode_asset(const AssetFile& file);

// The content type a file is served with, chosen by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace kestravon
