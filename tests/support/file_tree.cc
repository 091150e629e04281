/*
 * Test helpers that build files and folders under a root from relative paths and read a tree back
 * as a sorted map from relative path to description. Filesystem calls report errors through
 * error_code and those errors are not checked, so a failed step leaves the entry missing rather
 * than throwing.
 */
#include "support/file_tree.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace kestravon::test {

void write_file(const std::filesystem::path& root, std::string_view rel, std::string_view content) {
  const std::filesystem::path path = root / std::filesystem::path(rel);
  std::error_code ec;
  // An error creating the parents is ignored; the stream then fails to open and writes nothing.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void make_folder(const std::filesystem::path& root, std::string_view rel) {
  std::error_code ec;
  std::filesystem::create_directories(root / std::filesystem::path(rel), ec);
}

void make_tree(const std::filesystem::path& root, std::initializer_list<std::string_view> entries) {
  for (std::string_view entry : entries) {
    if (entry.ends_with('/')) {
      make_folder(root, entry);
    } else {
      // Without content, each file entry is created empty.
      write_file(root, entry);
    }
  }
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Snapshot snapshot_tree(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  Snapshot out;
  std::error_code ec;
  // symlink_status does not follow links, so a folder that is itself a link still counts as
  // present.
  if (!fs::exists(fs::symlink_status(folder, ec))) return out;
  // The iterator does not follow folder links by default, so they appear as "link:" entries. The
  // first iteration error ends the walk with what was gathered so far.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(folder).string();
    // This call has no error_code, so a failure here throws.
    const fs::file_status st = fs::symlink_status(it->path());
    if (fs::is_symlink(st)) {
      out[rel] = "link:" + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(st)) {
      out[rel] = "folder";
    } else {
      out[rel] = "file:" + read_text(it->path());
    }
  }
  return out;
}

}  // namespace kestravon::test
