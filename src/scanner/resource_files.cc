/*
 * Sorts the regular files of one resource, up to five levels deep, into configuration, SQL and
 * protected Lua lists, and counts them. Each file's path relative to the folder becomes text with
 * forward slashes; its fully lower-cased form drives the name tests, while the stored path keeps
 * its case. Lua files are streamed through a ContentProbe in 64 KiB chunks, with one buffer reused
 * for the whole walk. Reading stops as soon as the verdict cannot change.
 */
#include "scanner/resource_files.h"

#include "platform/fs/path_rules.h"
#include "platform/fs/tree_walk.h"
#include "platform/fs/whole_file.h"
#include "platform/text/lossy_path.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"
#include "scanner/content_probe.h"

namespace kestravon {

namespace {

constexpr std::uint32_t kMaxDepth = 5;
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uint64_t kMinProtectedLength = 10;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The extension is what follows the name's last "."; a name whose only "." leads has none.
bool has_lua_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  // Or-ing with 0x20 folds ASCII upper case to lower: "init.LUA" gives dot 4, ext "LUA" and true,
  // while ".lua" (dot 0) and "a.lua.bak" (ext "bak") give false.
  return ext.size() == 3 && (ext[0] | 0x20) == 'l' && (ext[1] | 0x20) == 'u' && (ext[2] | 0x20) == 'a';
}

bool is_protected(const ContentProbe& probe) {
  // Files shorter than ten bytes never count; content that ends inside a UTF-8 sequence fails
  // valid_utf8 and so counts as protected.
  return probe.length() >= kMinProtectedLength &&
         (probe.zero_in_head() || !probe.valid_utf8() || probe.starts_with_cfx());
}

// Reads the file until its verdict is settled; a read failure means not protected.
bool lua_file_is_protected(fs::InputFile& file, std::span<char> buffer) {
  ContentProbe probe;
  for (;;) {
    auto n = file.read(buffer);
    // A read failure answers false even when the bytes read so far start with "CFX".
    if (!n) return false;
    if (*n == 0) return is_protected(probe);
    probe.take(std::string_view(buffer.data(), *n));
    // Nothing that follows can undo these marks.
    if (probe.length() >= kMinProtectedLength && (probe.zero_in_head() || probe.known_invalid_utf8())) return true;
  }
}

}  // namespace

bool is_scanned_config_path(std::string_view low) {
  // low is the lower-cased relative path, so "Config/sv.lua" and "myconfig.json" both match.
  // "package.json" and JSON under node_modules are left out unless "config" appears somewhere in
  // the path.
  if (contains(low, "config")) return true;
  if (low.ends_with("shared.lua") || low.ends_with("settings.lua") || low.ends_with("locales.lua")) return true;
  return low.ends_with(".json") && !contains(low, "package") && !contains(low, "node_modules");
}

bool is_protected_lua_content(std::string_view content) {
  ContentProbe probe;
  probe.take(content);
  return is_protected(probe);
}

ResourceFiles classify_resource_files(const std::filesystem::path& folder) {
  ResourceFiles files;
  std::vector<char> buffer(kChunk);
  fs::walk_tree(folder, fs::WalkOptions{.max_depth = kMaxDepth}, [&](const fs::WalkEntry& entry) {
    // A write in progress (or a dead run's) is no file of the script.
    if (entry.kind() != fs::EntryKind::Regular || fs::is_temporary_name(entry.name())) return true;
    std::string rel = lossy_path_text(entry.relative());
    to_forward_slashes(rel);
    const std::string low = to_lower_full(rel);
    ++files.file_count;
    // One file can land in several lists, for example a protected "config.lua"; rel is copied here
    // and moved only at its last use below.
    if (is_scanned_config_path(low)) files.config_files.push_back(rel);
    if (low.ends_with(".sql")) files.sql_files.push_back(rel);
    if (has_lua_extension(entry.name())) {
      // A file that cannot be opened is still counted, but it is not listed as protected.
      if (auto file = entry.open(); file && lua_file_is_protected(*file, buffer)) {
        files.protected_files.push_back(std::move(rel));
      }
    }
    return true;
  });
  return files;
}

}  // namespace kestravon
