/*
 * Keeps what an apply has learned about destination folders. passes_through_link checks each
 * folder of a relative path and remembers real ones. make creates a folder once. moved_in marks a
 * folder put there whole as both real and made.
 */
#include "backups/dest_folders.h"

#include <system_error>

#include "platform/fs/file_ops.h"
#include "platform/os_error.h"

namespace kestravon {

bool DestFolders::passes_through_link(std::string_view base, std::string_view rel) {
  std::string at(base);
  // Only components followed by "/" are checked: for rel "a/b/c", base/a and base/a/b are checked,
  // never c itself.
  for (std::size_t from = 0, slash; (slash = rel.find('/', from)) != std::string_view::npos; from = slash + 1) {
    if (!at.ends_with('/')) at += '/';
    at.append(rel.substr(from, slash - from));
    if (real_.contains(at)) continue;
    const auto kind = fs::entry_kind(at);
    // A missing or unreadable entry ends the walk with false.
    if (!kind) return false;
    if (*kind == fs::EntryKind::Symlink) return true;
    if (*kind == fs::EntryKind::Directory) real_.insert(at);
  }
  return false;
}

std::expected<void, std::string> DestFolders::make(const std::string& folder) {
  if (made_.contains(folder)) return {};
  // On failure the folder is not recorded, so a later call tries again.
  if (const std::error_code ec = fs::create_folders(folder, flushes_)) return std::unexpected(os_error_text(ec));
  made_.insert(folder);
  return {};
}

void DestFolders::moved_in(const std::string& folder) {
  real_.insert(folder);
  made_.insert(folder);
}

}  // namespace kestravon
