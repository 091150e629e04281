#include <sys/stat.h>

#include "platform/fs/folder_identity.h"

namespace kestravon::fs {

std::optional<FolderIdentity> folder_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FolderIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace kestravon::fs
