/*
 * Reads paths through stat: real_path folds any name of a folder to one absolute text, and
 * folder_identity takes its device and inode, links followed.
 */
#include <sys/stat.h>

#include <string>
#include <system_error>

#include "platform/fs/folder_identity.h"

namespace kestravon::fs {

std::filesystem::path real_path(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute =
      std::filesystem::absolute(path.empty() ? std::filesystem::path(".") : path, ec);
  std::filesystem::path real = std::filesystem::weakly_canonical(absolute, ec);
  if (ec || real.empty()) real = absolute.lexically_normal();
  // Trailing slashes are stripped but a lone "/" stays, so "/tmp/" gives "/tmp".
  std::string text = real.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::optional<FolderIdentity> folder_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FolderIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace kestravon::fs
