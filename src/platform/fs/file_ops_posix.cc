#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/file_ops.h"

namespace kestravon::fs {

namespace stdfs = std::filesystem;

std::error_code create_folders(const stdfs::path& path) {
  std::error_code ec;
  stdfs::create_directories(path, ec);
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

std::error_code remove_file(const stdfs::path& path) {
  if (::unlink(path.c_str()) != 0) return std::error_code(errno, std::generic_category());
  return {};
}

std::error_code rename_entry(const stdfs::path& from, const stdfs::path& to) {
  std::error_code ec;
  stdfs::rename(from, to, ec);
  return ec;
}

std::error_code create_link(const stdfs::path& target, const stdfs::path& link) {
  std::error_code ec;
  stdfs::create_symlink(target, link, ec);
  return ec;
}

bool passes_through_link(const stdfs::path& base, const stdfs::path& rel) {
  stdfs::path at = base;
  const stdfs::path parent = rel.parent_path();
  for (const stdfs::path& part : parent) {
    at /= part;
    struct stat st {};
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
