/*
 * Wraps POSIX and std::filesystem calls that create, remove, rename and inspect entries, turning
 * each failure into an error value instead of an exception. The create_folders that takes flushes
 * first finds which folders it is about to make and then creates them. Afterwards, from the top
 * down, it records each new folder's parent for flushing and, for root, gives each new folder its
 * parent's owner. The *at functions work relative to an open folder descriptor, such as one from
 * open_folder_at.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fs/file_ops.h"
#include "platform/os_error.h"

namespace kestravon::fs {

namespace stdfs = std::filesystem;

std::error_code create_folders(const stdfs::path& path) {
  std::error_code ec;
  stdfs::create_directories(path, ec);
  return ec;
}

std::error_code create_folders(const stdfs::path& path, FolderFlushes& flushes) {
  stdfs::path existing = path;
  struct stat st {};
  // Walks up to the deepest part of path already there: for a/b/c with only a present, existing
  // ends as a.
  while (!existing.empty() && existing.has_relative_path() && ::lstat(existing.c_str(), &st) != 0)
    existing = existing.parent_path();
  if (const std::error_code ec = create_folders(path)) return ec;
  std::vector<stdfs::path> made;
  // Collects the folders this call made, deepest first: a/b/c, then a/b in the example above.
  for (stdfs::path at = path; at != existing && at.has_relative_path(); at = at.parent_path()) made.push_back(at);
  // From the top down, so that each takes the owner its parent now has.
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    // A single relative component such as x has an empty parent, which stands for the working
    // folder.
    const stdfs::path parent = it->parent_path().empty() ? stdfs::path(".") : it->parent_path();
    flushes.add(parent);
    if (const std::error_code ec = give_to_owner_of(parent, *it)) return ec;
  }
  return {};
}

bool same_file_system(const stdfs::path& a, const stdfs::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

std::error_code give_to_owner_of(const stdfs::path& folder, const stdfs::path& tree) {
  if (::geteuid() != 0) return {};
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return last_error();
  // lchown gives the top of the tree the owner without following a link there.
  if (::lchown(tree.c_str(), st.st_uid, st.st_gid) != 0) return last_error();
  std::error_code ec;
  // The iterator does not descend through links to folders, and lchown changes the links
  // themselves, so no link's target is given an owner.
  for (auto it = stdfs::recursive_directory_iterator(tree, ec); !ec && it != stdfs::recursive_directory_iterator();
       it.increment(ec)) {
    if (::lchown(it->path().c_str(), st.st_uid, st.st_gid) != 0) return last_error();
  }
  // An iteration error ends the loop and is answered here.
  return ec;
}

std::expected<bool, std::error_code> create_folder(const stdfs::path& path) {
  std::error_code ec;
  const bool made = stdfs::create_directory(path, ec);
  if (ec) return std::unexpected(ec);
  return made;
}

std::error_code remove_tree(const stdfs::path& path) {
  std::error_code ec;
  stdfs::remove_all(path, ec);
  return ec;
}

std::error_code remove_entry(const stdfs::path& path) {
  std::error_code ec;
  stdfs::remove(path, ec);
  return ec;
}

std::error_code sticky_folder_allows_removal(const stdfs::path& path) {
  const stdfs::path folder = path.parent_path().empty() ? stdfs::path(".") : path.parent_path();
  struct stat dir {
  }, entry{};
  if (::stat(folder.c_str(), &dir) != 0 || ::lstat(path.c_str(), &entry) != 0) return last_error();
  const uid_t me = ::geteuid();
  if ((dir.st_mode & S_ISVTX) != 0 && me != 0 && entry.st_uid != me && dir.st_uid != me)
    return std::make_error_code(std::errc::operation_not_permitted);
  return {};
}

std::error_code remove_file(const stdfs::path& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return {};
}

std::error_code rename_entry(const stdfs::path& from, const stdfs::path& to) {
  std::error_code ec;
  stdfs::rename(from, to, ec);
  return ec;
}

std::error_code rename_no_replace(const stdfs::path& from, const stdfs::path& to) {
  // RENAME_NOREPLACE makes the kernel itself refuse any entry at to with EEXIST, so no entry can
  // appear between a check and the rename.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return last_error();
  return {};
}

std::expected<EntryKind, std::error_code> entry_kind(const stdfs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(last_error());
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  if (S_ISREG(st.st_mode)) return EntryKind::Regular;
  if (S_ISLNK(st.st_mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

std::error_code check_name_can_be_made(const stdfs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return {};
  if (errno != ENOENT) return last_error();
  // Some file systems answer a lookup of a name too long for them with ENOENT.
  const stdfs::path folder = path.has_parent_path() ? path.parent_path() : stdfs::path(".");
  errno = 0;
  // errno is cleared first because pathconf answers -1 both on failure and, leaving errno alone,
  // when the folder has no limit.
  const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longest < 0) return errno != 0 ? last_error() : std::error_code();  // no limit
  // With a limit of 255, a 256-byte last component answers filename_too_long.
  if (path.filename().native().size() > static_cast<std::size_t>(longest))
    return std::make_error_code(std::errc::filename_too_long);
  return {};
}

std::expected<UniqueFd, std::error_code> open_folder_at(int dir, const char* rel) {
  // An O_PATH descriptor can serve as the base of *at calls without read permission on the folder,
  // but it cannot list the folder's entries.
  UniqueFd fd(::openat(dir, rel, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_error());
  return fd;
}

std::expected<bool, std::error_code> create_folder_at(int dir, const char* rel) {
  if (::mkdirat(dir, rel, 0777) == 0) return true;
  if (errno == EEXIST) return false;
  return std::unexpected(last_error());
}

std::error_code remove_entry_at(int dir, const char* rel, bool folder) {
  // Ignoring ENOENT lets a repeated removal of the same rel succeed.
  if (::unlinkat(dir, rel, folder ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) return last_error();
  return {};
}

std::expected<bool, std::error_code> folder_is_empty(int dir) {
  // A descriptor of its own, so that the listing leaves dir's position alone.
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return std::unexpected(last_error());
  DIR* stream = ::fdopendir(listed);
  if (stream == nullptr) {
    // The descriptor is closed by hand only when fdopendir fails; after success, closedir closes
    // it.
    const std::error_code ec = last_error();
    ::close(listed);
    return std::unexpected(ec);
  }
  bool empty = true;
  // readdir answers null both at the end and on failure, and errno alone tells them apart, so
  // errno starts at zero.
  errno = 0;
  while (const dirent* ent = ::readdir(stream)) {
    const char* name = ent->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    empty = false;
    break;
  }
  // errno is read only when the loop ran to its end; a found entry means the folder is not empty,
  // whatever errno holds.
  const std::error_code ec = empty && errno != 0 ? last_error() : std::error_code();
  ::closedir(stream);
  if (ec) return std::unexpected(ec);
  return empty;
}

std::error_code create_link(const stdfs::path& target, const stdfs::path& link) {
  std::error_code ec;
  stdfs::create_symlink(target, link, ec);
  return ec;
}

bool passes_through_link(const stdfs::path& base, const stdfs::path& rel) {
  stdfs::path at = base;
  const stdfs::path parent = rel.parent_path();
  // Only the folders rel goes through are checked: for a/b/f, that is base/a and then base/a/b.
  for (const stdfs::path& part : parent) {
    at /= part;
    struct stat st {};
    // A missing component means nothing below it exists yet, so nothing further can be a link.
    if (::lstat(at.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

bool is_link(const stdfs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace kestravon::fs
