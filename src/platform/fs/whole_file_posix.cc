#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/copy_bytes.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/pending_file.h"
#include "platform/fs/unique_fd.h"
#include "platform/fs/whole_file.h"
#include "platform/os_error.h"

namespace kestravon::fs {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kAccessAcl = "system.posix_acl_access";
// File capabilities are privileges like set-ID bits; the kernel drops them on
// any write, so new content never takes them over, moved or copied.
constexpr std::string_view kCapabilities = "security.capability";

}  // namespace

// What the writes of a batch share; none for a single write.
struct BatchAccess {
  FolderFlushes* flushes = nullptr;   // null: each write flushes its own folder
  ReplacedFiles* replaced = nullptr;  // null: a replaced file goes with the rename
  bool source_flushed = false;        // moves: the source's bytes are on disk already
  bool file_system_flush_follows = false;

  static BatchAccess of(WriteBatch& batch) {
    const bool follows = batch.durability_ == WriteBatch::Durability::kFileSystemFlushFollows;
    return {&batch.flushes_, &batch.replaced_, batch.sources_flushed_, follows};
  }
};

namespace {

stdfs::path folder_of(const stdfs::path& target) {
  stdfs::path folder = target.parent_path();
  return folder.empty() ? stdfs::path(".") : folder;
}

// Clears the folder of dead temporaries: at once without a batch, else the
// first time the batch sees it.
void prepare_folder(const stdfs::path& folder, FolderFlushes* flushes) {
  if (flushes == nullptr || flushes->add(folder)) clear_dead_temporaries(folder);
}

// The list of extended attribute names of path (a link is not followed).
std::expected<std::vector<std::string>, std::error_code> attribute_names(const stdfs::path& path) {
  for (;;) {
    const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return std::vector<std::string>{};
      return std::unexpected(last_error());
    }
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::llistxattr(path.c_str(), list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) return std::unexpected(last_error());
    std::vector<std::string> names;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::size_t end = list.find('\0', at);
      names.push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return names;
  }
}

// Copies every extended attribute of like onto fd, the access ACL among them
// and file capabilities not. One the runner may not set (another namespace's,
// a file system without it) is left out, except the ACL: without it the file
// could be more open.
std::error_code copy_attributes(const stdfs::path& like, int fd) {
  auto names = attribute_names(like);
  if (!names) return names.error();
  for (const std::string& name : *names) {
    if (name == kCapabilities) continue;
    std::string value;
    ssize_t got = -1;
    do {
      got = ::lgetxattr(like.c_str(), name.c_str(), nullptr, 0);
      if (got < 0) break;
      value.assign(static_cast<std::size_t>(got), '\0');
      got = ::lgetxattr(like.c_str(), name.c_str(), value.data(), value.size());
    } while (got < 0 && errno == ERANGE);
    if (got < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return last_error();
    }
    value.resize(static_cast<std::size_t>(got));
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0) continue;
    const bool not_ours = errno == EPERM || errno == ENOTSUP || errno == EACCES;
    if (!not_ours || name == kAccessAcl) return last_error();
  }
  return {};
}

// Gives fd the owner, group and extended attributes of the installed file
// like (st), and answers its permission bits, to be set once the bytes are
// written. An owner or group the runner may not give is not kept, and then
// no set-ID bit is either.
std::expected<mode_t, std::error_code> take_attributes(int fd, const stdfs::path& like, const struct stat& st) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return std::unexpected(last_error());
  if (now.st_uid != st.st_uid || now.st_gid != st.st_gid) {
    // Not root: still a group the runner belongs to.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), st.st_gid));
    if (::fstat(fd, &now) != 0) return std::unexpected(last_error());
  }
  if (const std::error_code ec = copy_attributes(like, fd)) return std::unexpected(ec);
  mode_t mode = st.st_mode & 07777;
  if (now.st_uid != st.st_uid || now.st_gid != st.st_gid) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  return mode;
}

// A new file made by root belongs to the folder's owner, as the files beside
// it do; anyone else's new file is theirs.
std::error_code take_folder_owner(int fd, const stdfs::path& folder) {
  if (::geteuid() != 0) return {};
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return last_error();
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) return last_error();
  return {};
}

// What the written file takes its attributes from: the regular file at like
// (or target), none for a new file. A folder at target fails at once.
struct Model {
  stdfs::path path;
  struct stat st {};
  bool present = false;
};

std::expected<Model, std::error_code> model_for(const stdfs::path& target, const WriteOptions& options) {
  struct stat there {};
  if (::lstat(target.c_str(), &there) == 0 && S_ISDIR(there.st_mode))
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  Model model;
  model.path = options.like.empty() ? target : options.like;
  model.present = ::lstat(model.path.c_str(), &model.st) == 0 && S_ISREG(model.st.st_mode);
  return model;
}

// The temporary file for target, with its attributes in place: private
// (0600) until it takes the model's, or new_mode less the umask when new.
std::expected<PendingFile, std::error_code> begin(const stdfs::path& target, const Model& model, mode_t new_mode,
                                                  const BatchAccess& batch) {
  const stdfs::path folder = folder_of(target);
  prepare_folder(folder, batch.flushes);
  auto temp = PendingFile::create_beside(target, model.present ? 0600 : (new_mode & 0777));
  if (!temp) return std::unexpected(temp.error());
  if (!model.present) {
    if (const std::error_code ec = take_folder_owner(temp->fd(), folder)) return std::unexpected(ec);
    return temp;
  }
  const auto mode = take_attributes(temp->fd(), model.path, model.st);
  if (!mode) return std::unexpected(mode.error());
  temp->set_mode_when_placed(*mode);
  return temp;
}

// Opens from for reading: a regular file, not a link. O_NONBLOCK so that a
// named pipe cannot stall the open; refused below.
std::expected<UniqueFd, std::error_code> open_source(const stdfs::path& from, struct stat& st, int access) {
  UniqueFd in(::open(from.c_str(), access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (in.get() < 0) return std::unexpected(last_error());
  if (::fstat(in.get(), &st) != 0) return std::unexpected(last_error());
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  return in;
}

}  // namespace

bool is_temporary_name(std::string_view name) {
  return name.starts_with(kTemporaryPrefix) && name.size() > kTemporaryPrefix.size();
}

void clear_dead_temporaries(const stdfs::path& folder) {
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return;
  const int listed = ::dup(dir.get());
  if (listed < 0) return;
  DIR* stream = ::fdopendir(listed);
  if (stream == nullptr) {
    ::close(listed);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* ent = ::readdir(stream)) {
    if (is_temporary_name(ent->d_name)) names.emplace_back(ent->d_name);
  }
  ::closedir(stream);
  const uid_t me = ::geteuid();
  for (const std::string& name : names) {
    const UniqueFd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) continue;
    struct stat st {
    }, again{};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Named before it was locked: while empty, its writer may not have locked it yet.
    if (st.st_size == 0 && name.ends_with(kUnlockedMark)) continue;
    if (me != 0 && st.st_uid != me) continue;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    // Still the same file under that name, not one put there since.
    if (::fstatat(dir.get(), name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 || again.st_dev != st.st_dev ||
        again.st_ino != st.st_ino)
      continue;
    static_cast<void>(::unlinkat(dir.get(), name.c_str(), 0));
  }
}

namespace {

std::error_code write_whole(const stdfs::path& target, std::string_view content, const WriteOptions& options,
                            const BatchAccess& batch) {
  auto model = model_for(target, options);
  if (!model) return model.error();
  auto temp = begin(target, *model, 0666, batch);
  if (!temp) return temp.error();
  if (const std::error_code ec = write_all(temp->fd(), content)) return ec;
  return temp->place_as(target, batch.flushes, !batch.file_system_flush_follows);
}

std::expected<std::uint64_t, std::error_code> copy_whole(const stdfs::path& from, const stdfs::path& target,
                                                         const WriteOptions& options, const BatchAccess& batch) {
  struct stat st {};
  auto in = open_source(from, st, O_RDONLY);
  if (!in) return std::unexpected(in.error());
  auto model = model_for(target, options);
  if (!model) return std::unexpected(model.error());
  auto temp = begin(target, *model, st.st_mode, batch);
  if (!temp) return std::unexpected(temp.error());
  if (const std::error_code ec = copy_bytes(in->get(), temp->fd(), test_copy_limit())) return std::unexpected(ec);
  UniqueFd replaced = model->present && batch.replaced != nullptr ? batch.replaced->reference(target) : UniqueFd();
  if (const std::error_code ec = temp->place_as(target, batch.flushes, !batch.file_system_flush_follows))
    return std::unexpected(ec);
  if (batch.replaced != nullptr) batch.replaced->hold(std::move(replaced));
  return static_cast<std::uint64_t>(st.st_size);
}

std::error_code move_whole(const stdfs::path& from, const stdfs::path& target, const WriteOptions& options,
                           const BatchAccess& batch) {
  struct stat st {};
  auto in = open_source(from, st, O_RDONLY);
  if (!in) return in.error();
  struct stat source_dir {
  }, target_dir{};
  const stdfs::path folder = folder_of(target);
  if (::stat(folder_of(from).c_str(), &source_dir) != 0 || ::stat(folder.c_str(), &target_dir) != 0)
    return last_error();
  if (source_dir.st_dev != target_dir.st_dev) return std::make_error_code(std::errc::cross_device_link);
  auto model = model_for(target, options);
  if (!model) return model.error();
  prepare_folder(folder, batch.flushes);
  if (model->present) {
    const auto mode = take_attributes(in->get(), model->path, model->st);
    if (!mode) return mode.error();
    if (::fchmod(in->get(), *mode) != 0) return last_error();
  } else if (const std::error_code ec = take_folder_owner(in->get(), folder)) {
    return ec;
  }
  if (!batch.source_flushed && !batch.file_system_flush_follows) {
    if (const std::error_code ec = flush_file(in->get())) return ec;
  }
  UniqueFd replaced = model->present && batch.replaced != nullptr ? batch.replaced->reference(target) : UniqueFd();
  if (::rename(from.c_str(), target.c_str()) != 0) return last_error();
  if (batch.replaced != nullptr) batch.replaced->hold(std::move(replaced));
  // The folder joined the batch's flushes when it was prepared.
  if (batch.flushes != nullptr) return {};
  return flush_folder(folder);
}

}  // namespace

std::expected<PendingFile, std::error_code> begin_file_whole(const stdfs::path& target, unsigned new_mode,
                                                             const WriteOptions& options) {
  auto model = model_for(target, options);
  if (!model) return std::unexpected(model.error());
  return begin(target, *model, static_cast<mode_t>(new_mode), BatchAccess{});
}

std::error_code write_file_whole(const stdfs::path& target, std::string_view content, const WriteOptions& options) {
  return write_whole(target, content, options, BatchAccess{});
}

std::expected<std::uint64_t, std::error_code> copy_file_whole(const stdfs::path& from, const stdfs::path& target,
                                                              const WriteOptions& options) {
  return copy_whole(from, target, options, BatchAccess{});
}

std::error_code move_file_whole(const stdfs::path& from, const stdfs::path& target, const WriteOptions& options) {
  return move_whole(from, target, options, BatchAccess{});
}

bool WriteBatch::flush_sources(const stdfs::path& folder) {
  sources_flushed_ = !flush_file_system(folder);
  return sources_flushed_;
}

std::error_code WriteBatch::write(const stdfs::path& target, std::string_view content, const WriteOptions& options) {
  BatchAccess batch = BatchAccess::of(*this);
  // A written text replaces its file at the rename, as a single write does.
  batch.replaced = nullptr;
  return write_whole(target, content, options, batch);
}

std::expected<std::uint64_t, std::error_code> WriteBatch::copy(const stdfs::path& from, const stdfs::path& target,
                                                               const WriteOptions& options) {
  return copy_whole(from, target, options, BatchAccess::of(*this));
}

std::error_code WriteBatch::move(const stdfs::path& from, const stdfs::path& target, const WriteOptions& options) {
  return move_whole(from, target, options, BatchAccess::of(*this));
}

std::error_code WriteBatch::create_folders(const stdfs::path& path) { return fs::create_folders(path, flushes_); }

void WriteBatch::gained_name(const stdfs::path& folder) { flushes_.add(folder); }

std::error_code WriteBatch::finish() {
  replaced_.release();
  if (durability_ == Durability::kFileSystemFlushFollows) return {};
  return flushes_.flush();
}

}  // namespace kestravon::fs
