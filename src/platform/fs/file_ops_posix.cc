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

}  // namespace kestravon::fs
