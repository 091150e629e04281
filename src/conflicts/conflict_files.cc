/*
 * Finds conflict files below the server's resources folder and describes each one. The tree is
 * walked to depth 8, and every regular file whose name contains kConflictSuffix becomes an entry
 * through describe. describe derives the local file the conflict stands for, finds the owning
 * script by climbing to the nearest folder with a manifest, reads both texts within the size
 * limit, and counts the lines that differ. The result is an object holding the entries and their
 * total.
 */
#include "conflicts/conflict_files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "conflicts/bounded_read.h"
#include "conflicts/line_diff.h"
#include "platform/fs/dir_listing.h"
#include "platform/fs/path_rules.h"
#include "platform/fs/tree_walk.h"
#include "platform/text/lossy_path.h"
#include "platform/text/utf8.h"
#include "scanner/folder_search.h"
#include "scanner/resources_dir.h"

namespace kestravon {

namespace stdfs = std::filesystem;

namespace {

constexpr std::uint32_t kMaxDepth = 8;
constexpr std::string_view kNotFound = "(original file not found)";
constexpr std::string_view kUnreadable = "(binary or unreadable)";

// A text above kMaxTextBytes is never read, and gets the placeholder too: the
// screen offers no merge for it.
std::string text_or_placeholder(std::expected<std::optional<std::string>, std::string> bytes) {
  // A read error, an oversized file and non-UTF-8 text all become the same placeholder, so
  // diff_count then compares placeholder text.
  if (!bytes || !*bytes || !is_valid_utf8(**bytes)) return std::string(kUnreadable);
  return std::move(**bytes);
}

std::uint64_t size_or_zero(const stdfs::path& path) {
  std::error_code ec;
  // A size that cannot be read is reported as 0, not as a failure.
  const std::uintmax_t size = stdfs::file_size(path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

std::uint32_t count_differing_lines(std::string_view old_text, std::string_view new_text) {
  std::uint32_t count = 0;
  for (const LineChange& change : diff_lines(old_text, new_text)) {
    // Every change that is not Equal counts, whether it is an insertion or a deletion.
    if (change.tag != ChangeTag::Equal) ++count;
  }
  return count;
}

std::vector<std::string_view> split_folders(std::string_view relative) {
  std::vector<std::string_view> parts;
  // For example, "a/b/c.cfg" gives ["a", "b"], and a name with no slash gives an empty list.
  for (std::size_t slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/')) {
    parts.push_back(relative.substr(0, slash));
    relative.remove_prefix(slash + 1);
  }
  return parts;  // the last component, the entry's own name, is left out
}

std::string folder_name_text(const stdfs::path& folder) {
  // A path ending in a separator has no filename, so its parent names the folder; for example,
  // "srv/resources/" gives "resources".
  const stdfs::path& named = folder.has_filename() ? folder : folder.parent_path();
  return lossy_path_text(named.filename());
}

// One ConflictEntry for the conflict file entry found below resources.
KeyedObject describe(const stdfs::path& resources, const fs::WalkEntry& entry) {
  const stdfs::path conflict = entry.path();
  const std::string local_name = conflict_local_name(entry.name());
  const stdfs::path local = conflict.parent_path() / local_name;

  // The owner: the nearest folder, climbing from the conflict file's folder up
  // to the resources folder itself, that holds a manifest.
  const std::vector<std::string_view> folders = split_folders(entry.relative());
  std::optional<std::size_t> owner_depth;
  stdfs::path folder = conflict.parent_path();
  // depth counts folders below resources: depth d is folders[d-1], and depth 0 is the resources
  // folder itself.
  for (std::size_t depth = folders.size();; --depth) {
    if (has_resource_manifest(folder)) {
      owner_depth = depth;
      break;
    }
    // The climb stops at resources; without this check the unsigned depth would wrap below zero.
    if (depth == 0) break;
    folder = folder.parent_path();
  }

  std::string slug;
  std::string rel_path;
  if (owner_depth) {
    // For example, with folders ["foo", "cfg"] and a manifest in "foo", owner_depth is 1, the slug
    // is "foo", and rel_path starts with "cfg/".
    slug = *owner_depth == 0 ? folder_name_text(resources) : lossy_path_text(folders[*owner_depth - 1]);
    for (std::size_t i = *owner_depth; i < folders.size(); ++i) {
      rel_path += lossy_path_text(folders[i]);
      rel_path += '/';
    }
    // The conflict suffix is stripped from the folder part as well before the local file name is
    // appended.
    rel_path = strip_conflict_suffix(rel_path) + lossy_path_text(std::string_view(local_name));
    to_forward_slashes(rel_path);
  } else {
    // When no manifest is found, the slug stays empty and rel_path is just the local file name.
    rel_path = lossy_path_text(std::string_view(local_name));
  }

  // A missing local file gives kNotFound as its content and 0 as its size, and it is still diffed
  // against the conflict's text.
  const bool local_exists = fs::exists(local);
  std::string original_content =
      local_exists ? text_or_placeholder(read_text_within_limit(local)) : std::string(kNotFound);
  std::string new_content = text_or_placeholder(read_text_within_limit(conflict));

  KeyedObject e = KeyedObject::object();
  e["diff_count"] = count_differing_lines(original_content, new_content);
  // An entry with no known size is reported as 0.
  e["new_size"] = entry.size().value_or(0);
  e["original_size"] = local_exists ? size_or_zero(local) : 0;
  e["new_path"] = lossy_path_text(conflict);
  e["original_path"] = lossy_path_text(local);
  e["rel_path"] = std::move(rel_path);
  e["script_slug"] = std::move(slug);
  e["new_content"] = std::move(new_content);
  e["original_content"] = std::move(original_content);
  return e;
}

}  // namespace

std::expected<KeyedObject, std::string> scan_conflicts(const std::string& server_path) {
  std::expected<std::string, std::string> resolved = resolve_resources_dir(server_path);
  if (!resolved) return std::unexpected(resolved.error());
  const stdfs::path resources(*resolved);

  KeyedObject::array_t conflicts;
  fs::WalkOptions options;
  options.max_depth = kMaxDepth;
  fs::walk_tree(resources, options, [&](const fs::WalkEntry& entry) {
    if (entry.kind() == fs::EntryKind::Regular && entry.name().find(kConflictSuffix) != std::string_view::npos) {
      conflicts.push_back(describe(resources, entry));
    }
    return true;
  });

  KeyedObject list = KeyedObject::object();
  // The count is taken before the array is moved into the object.
  list["total"] = conflicts.size();
  list["conflicts"] = std::move(conflicts);
  return list;
}

}  // namespace kestravon
