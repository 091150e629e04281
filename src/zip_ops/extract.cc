#include "zip_ops/extract.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <limits>
#include <string_view>
#include <system_error>

#include "platform/fs/file_ops.h"
#include "platform/fs/file_write.h"
#include "platform/fs/path_rules.h"
#include "platform/fs/pending_file.h"
#include "platform/fs/unique_fd.h"
#include "platform/os_error.h"
#include "platform/zip/zip_reader.h"
#include "zip_ops/archive_paths.h"
#include "zip_ops/archive_root.h"
#include "zip_ops/open_archive.h"

namespace kestravon {
namespace {

// Members up to this size are decoded and checked in memory before their file is
// touched; larger ones stream through a temporary file renamed into place.
constexpr std::uint64_t kInMemoryLimit = 4u << 20;
constexpr std::size_t kStreamBuffer = 1u << 20;

std::expected<void, std::string> write_all(int fd, std::string_view data) {
  if (const std::error_code ec = fs::write_all(fd, data)) return std::unexpected(os_error_text(ec));
  return {};
}

struct MemberFailure {
  bool reading;  // the archive's content failed, else the file system did
  std::string text;
};

// What an extraction may still write: the sum of the sizes the directory
// records. The reader already holds each member to its own size; this bounds
// the whole run should that ever not hold.
class WriteBudget {
 public:
  explicit WriteBudget(const zip::ZipArchive& archive) {
    for (std::size_t i = 0; i < archive.member_count(); ++i) {
      const std::uint64_t size = archive.entry(i).uncompressed_size;
      left_ = size > kUnbounded - left_ ? kUnbounded : left_ + size;
    }
  }
  std::expected<void, MemberFailure> spend(std::uint64_t n) {
    if (n > left_) return std::unexpected(MemberFailure{true, std::string(kPastRecordedSizes)});
    left_ -= n;
    return {};
  }

 private:
  static constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::string_view kPastRecordedSizes =
      "invalid Zip archive: Content exceeds the sizes the archive records";
  std::uint64_t left_ = 0;
};

std::expected<void, MemberFailure> write_small(zip::ZipMember& member, const std::filesystem::path& file,
                                               WriteBudget& budget) {
  auto content = member.read_all();
  if (!content) return std::unexpected(MemberFailure{true, content.error()});
  if (auto spent = budget.spend(content->size()); !spent) return spent;
  if (auto written = write_whole_file(file, *content); !written)
    return std::unexpected(MemberFailure{false, written.error()});
  return {};
}

// A new file beside target, removed unless committed in target's place.
std::expected<fs::PendingFile, std::string> temp_beside(const std::filesystem::path& target) {
  const std::filesystem::path dir = target.parent_path();
  auto made = fs::PendingFile::create(
      [&](int attempt) {
        return dir / (".kestravon-part-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
      },
      100);
  if (!made) return std::unexpected(os_error_text(made.error()));
  return std::move(*made);
}

// Closes temp (a close interrupted by a signal counts as done) and renames it onto target.
std::expected<void, std::string> commit(fs::PendingFile& temp, const std::filesystem::path& target) {
  if (const std::error_code ec = temp.close(); ec && ec != std::errc::interrupted)
    return std::unexpected(os_error_text(ec));
  if (const std::error_code ec = temp.commit_as(target)) return std::unexpected(os_error_text(ec));
  return {};
}

std::expected<void, MemberFailure> write_streamed(zip::ZipMember& member, const std::filesystem::path& file,
                                                  WriteBudget& budget) {
  auto temp = temp_beside(file);
  if (!temp) return std::unexpected(MemberFailure{false, temp.error()});
  std::string buffer(kStreamBuffer, '\0');
  for (;;) {
    auto n = member.read(buffer);
    if (!n) return std::unexpected(MemberFailure{true, n.error()});
    if (*n == 0) break;
    if (auto spent = budget.spend(*n); !spent) return spent;
    if (auto written = write_all(temp->fd(), std::string_view(buffer.data(), *n)); !written)
      return std::unexpected(MemberFailure{false, written.error()});
  }
  if (auto committed = commit(*temp, file); !committed) return std::unexpected(MemberFailure{false, committed.error()});
  return {};
}

bool fs_parent_differs(const std::filesystem::path& file, const std::filesystem::path& last_parent) {
  return last_parent.empty() || file.parent_path() != last_parent;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> extract_zip(const std::string& zip_path,
                                                                 const std::filesystem::path& target) {
  auto archive = open_archive(zip_path);
  if (!archive) return std::unexpected(std::move(archive.error()));
  if (const std::error_code ec = fs::create_folders(target))
    return std::unexpected("Cannot create target dir: " + os_error_text(ec));

  const std::optional<std::string> root = archive_root_folder(*archive);
  std::vector<std::string> written;
  WriteBudget budget(*archive);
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
      // One that cannot be made fails the write of its first file.
      static_cast<void>(fs::create_folders(out));
      continue;
    }
    // Members come grouped by folder, so the last parent made is usually this
    // one. A parent that cannot be made shows up as the write's own failure.
    if (fs_parent_differs(out, last_parent)) {
      static_cast<void>(fs::create_folders(out.parent_path()));
      last_parent = out.parent_path();
    }
    auto done =
        member->size() <= kInMemoryLimit ? write_small(*member, out, budget) : write_streamed(*member, out, budget);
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
  return temp / "kestravon_extract";
}

WorkFolder::~WorkFolder() {
  // What cannot be removed stays in a folder no one else can read.
  if (!path_.empty()) static_cast<void>(fs::remove_tree(path_));
}

std::expected<WorkFolder, std::string> make_work_folder(const std::string& prefix) {
  const std::filesystem::path parent = extract_temp_dir();
  if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected("Cannot create extraction folder: " + os_error_text_errno());
  }
  // Another local user may have made it first, or left a link there.
  struct stat st {};
  if (::lstat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected("Unsafe extraction folder (not a private folder of this user): " + parent.string());
  }
  std::string name = (parent / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(name.data()) == nullptr) {
    return std::unexpected("Cannot create extraction folder: " + os_error_text_errno());
  }
  return WorkFolder(std::filesystem::path(name));
}

}  // namespace kestravon
