#include "zip_ops/extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/fs/unique_fd.h"
#include "platform/os_error.h"
#include "platform/zip/zip_reader.h"
#include "zip_ops/archive_paths.h"

namespace kestravon {
namespace {

// Members up to this size are decoded and checked in memory before their file is
// touched; larger ones stream through a temporary file renamed into place.
constexpr std::uint64_t kInMemoryLimit = 4u << 20;
constexpr std::size_t kStreamBuffer = 1u << 20;

// Closes fd now and answers the close's own failure (delayed write errors
// surface here).
std::expected<void, std::string> close_checked(fs::UniqueFd& fd) {
  if (fd.close() != 0 && errno != EINTR) return std::unexpected(os_error_text_errno());
  return {};
}

std::expected<void, std::string> write_all(int fd, std::string_view data) {
  if (const std::error_code ec = fs::write_all(fd, data)) return std::unexpected(os_error_text(ec));
  return {};
}

struct MemberFailure {
  bool reading;  // the archive's content failed, else the file system did
  std::string text;
};

std::expected<void, MemberFailure> write_small(zip::ZipMember& member, const std::filesystem::path& file) {
  auto content = member.read_all();
  if (!content) return std::unexpected(MemberFailure{true, content.error()});
  fs::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return std::unexpected(MemberFailure{false, os_error_text_errno()});
  if (auto written = write_all(fd.get(), *content); !written)
    return std::unexpected(MemberFailure{false, written.error()});
  if (auto closed = close_checked(fd); !closed) return std::unexpected(MemberFailure{false, closed.error()});
  return {};
}

// A temporary file beside the target that removes itself unless committed.
class TempBeside {
 public:
  explicit TempBeside(const std::filesystem::path& target) : target_(target) {
    const std::filesystem::path dir = target.parent_path();
    for (unsigned attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      path_ = dir / (".kestravon-part-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) error_ = os_error_text_errno();
  }
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;
  ~TempBeside() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !path_.empty()) ::unlink(path_.c_str());
  }
  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] const std::string& error() const { return error_; }

  [[nodiscard]] std::expected<void, std::string> commit() {
    fs::UniqueFd closing(fd_);
    fd_ = -1;
    if (auto closed = close_checked(closing); !closed) return closed;
    if (::rename(path_.c_str(), target_.c_str()) != 0) return std::unexpected(os_error_text_errno());
    committed_ = true;
    return {};
  }

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
  int fd_ = -1;
  bool committed_ = false;
  std::string error_;
};

std::expected<void, MemberFailure> write_streamed(zip::ZipMember& member, const std::filesystem::path& file) {
  TempBeside temp(file);
  if (temp.fd() < 0) return std::unexpected(MemberFailure{false, temp.error()});
  std::string buffer(kStreamBuffer, '\0');
  for (;;) {
    auto n = member.read(buffer);
    if (!n) return std::unexpected(MemberFailure{true, n.error()});
    if (*n == 0) break;
    if (auto written = write_all(temp.fd(), std::string_view(buffer.data(), *n)); !written)
      return std::unexpected(MemberFailure{false, written.error()});
  }
  if (auto committed = temp.commit(); !committed) return std::unexpected(MemberFailure{false, committed.error()});
  return {};
}

bool fs_parent_differs(const std::filesystem::path& file, const std::filesystem::path& last_parent) {
  return last_parent.empty() || file.parent_path() != last_parent;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> extract_zip(const std::string& zip_path,
                                                                 const std::filesystem::path& target) {
  auto archive = zip::open_zip(zip_path);
  if (!archive) {
    const bool at_open = archive.error().stage == zip::OpenError::Stage::OpenFile;
    return std::unexpected((at_open ? "Cannot open ZIP: " : "Invalid ZIP: ") + archive.error().text);
  }
  std::error_code ec;
  std::filesystem::create_directories(target, ec);
  if (ec) return std::unexpected("Cannot create target dir: " + os_error_text(ec));

  const std::optional<std::string> root = zip_root_folder(*archive);
  std::vector<std::string> written;
  std::filesystem::path last_parent;
  for (std::size_t i = 0; i < archive->member_count(); ++i) {
    auto member = archive->open_member(i);
    if (!member) return std::unexpected("Error reading entry: " + member.error());
    const std::string name = normalize_member_name(member->name());
    std::string rel = strip_category_prefix(strip_root(name, root));
    if (rel.empty()) continue;
    if (!is_plain_relative_path(rel)) continue;

    const std::filesystem::path out = target / rel;
    if (member->is_folder()) {
      std::filesystem::create_directories(out, ec);
      continue;
    }
    // Members come grouped by folder, so the last parent made is usually this
    // one. A parent that cannot be made shows up as the write's own failure.
    if (fs_parent_differs(out, last_parent)) {
      std::filesystem::create_directories(out.parent_path(), ec);
      last_parent = out.parent_path();
    }
    auto done = member->size() <= kInMemoryLimit ? write_small(*member, out) : write_streamed(*member, out);
    if (!done) {
      return std::unexpected((done.error().reading ? "Error extracting " : "Error writing ") + rel + ": " +
                             done.error().text);
    }
    written.push_back(std::move(rel));
  }
  return written;
}

std::filesystem::path extract_temp_dir() {
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec || temp.empty()) temp = "/tmp";
  std::filesystem::path dir = temp / "kestravon_extract";
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace kestravon
