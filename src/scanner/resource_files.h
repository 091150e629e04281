// The file walk of one installed resource: counting its files and listing its
// configuration, SQL and protected (encrypted) Lua files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestravon {

struct ResourceFiles {
  std::uint32_t file_count = 0;
  std::vector<std::string> protected_files;
  std::vector<std::string> config_files;
  std::vector<std::string> sql_files;
};

// Walks folder down to five levels (its own entries are level 1), links not
// followed inside it, and classifies each regular file by its relative path
// ("/"-separated text, invalid names repaired with U+FFFD). The lists are
// independent and keep the walk's order.
[[nodiscard]] ResourceFiles classify_resource_files(const std::filesystem::path& folder);

// True when low, a lower-cased relative path, names a configuration file.
[[nodiscard]] bool is_scanned_config_path(std::string_view low);

// True when the content of a Lua file marks it as protected: at least 10 bytes,
// and a zero byte among the first 100, or not valid UTF-8, or a "CFX" start.
[[nodiscard]] bool is_protected_lua_content(std::string_view content);

}  // namespace kestravon
