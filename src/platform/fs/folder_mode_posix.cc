/*
 * Copies mode bits 07777 from one folder to another through stat then chmod; a failure of either
 * answers errno.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/fs/folder_mode.h"

namespace kestravon::fs {

std::error_code copy_folder_mode(const std::filesystem::path& from, const std::filesystem::path& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0 || ::chmod(to.c_str(), st.st_mode & 07777) != 0)
    return std::error_code(errno, std::generic_category());
  return {};
}

}  // namespace kestravon::fs
