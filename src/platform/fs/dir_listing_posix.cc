/*
 * Lists a folder's entries through a DIR stream that is closed on destruction, skipping "." and
 * "..". Each entry's kind comes from the directory record or, when the file system gives none,
 * from an fstatat that does not follow links. The path queries stat through links and answer false
 * on any failure.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/dir_listing.h"
#include "platform/fs/posix_dir.h"

namespace kestravon::fs {

namespace posix {

DirStream& DirStream::operator=(DirStream&& other) noexcept {
  if (this != &other) {
    // The stream already held is closed before another is taken, and the source is emptied so that
    // only one destructor closes the moved stream.
    if (dir_ != nullptr) closedir(dir_);
    dir_ = other.dir_;
    other.dir_ = nullptr;
  }
  return *this;
}

DirStream::~DirStream() {
  if (dir_ != nullptr) closedir(dir_);
}

int DirStream::fd() const { return dir_ != nullptr ? dirfd(dir_) : -1; }

namespace {

// A stream over the open folder descriptor fd (-1 gives a closed stream); fd is
// closed when no stream can be made of it.
DirStream adopt_dir_fd(int fd) {
  if (fd < 0) return DirStream();
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return DirStream();
  }
  return DirStream(dir);
}

}  // namespace

DirStream open_dir(const char* path) { return adopt_dir_fd(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

DirStream open_subdir_nofollow(int parent_fd, const char* name) {
  // O_NOFOLLOW makes a link at name fail to open, so the result is a closed stream rather than the
  // folder the link names.
  return adopt_dir_fd(openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

namespace {

EntryKind kind_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

}  // namespace

std::vector<DirEntry> read_entries(const DirStream& dir) {
  std::vector<DirEntry> entries;
  if (!dir.is_open()) return entries;
  for (;;) {
    errno = 0;
    const dirent* ent = readdir(dir.get());
    if (ent == nullptr) break;
    const char* name = ent->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    EntryKind kind;
    switch (ent->d_type) {
      case DT_DIR:
        kind = EntryKind::Directory;
        break;
      case DT_REG:
        kind = EntryKind::Regular;
        break;
      case DT_LNK:
        kind = EntryKind::Symlink;
        break;
      case DT_UNKNOWN: {
        // Some file systems leave the type to a stat of their own.
        struct stat st;
        // An entry whose stat fails is left out rather than reported as Other.
        if (fstatat(dir.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        kind = kind_of_mode(st.st_mode);
        break;
      }
      default:
        kind = EntryKind::Other;
        break;
    }
    entries.push_back(DirEntry{name, kind});
  }
  return entries;
}

}  // namespace posix

std::optional<std::vector<DirEntry>> list_dir(const std::filesystem::path& folder) {
  if (!posix::names_a_file(folder)) return std::nullopt;
  posix::DirStream dir = posix::open_dir(folder.c_str());
  // A folder that cannot be opened gives nullopt, while a readable empty folder gives an empty
  // vector.
  if (!dir.is_open()) return std::nullopt;
  return posix::read_entries(dir);
}

bool exists(const std::filesystem::path& path) {
  struct stat st;
  // stat follows links, so a dangling link answers false.
  return posix::names_a_file(path) && stat(path.c_str(), &st) == 0;
}

bool is_folder(const std::filesystem::path& path) {
  struct stat st;
  return posix::names_a_file(path) && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_subfolder(const std::filesystem::path& parent, const DirEntry& entry) {
  switch (entry.kind) {
    case EntryKind::Directory:
      return true;
    case EntryKind::Symlink:
      // Only a link is looked at again through its target; Regular and Other entries answer false.
      return is_folder(parent / entry.name);
    default:
      return false;
  }
}

}  // namespace kestravon::fs
