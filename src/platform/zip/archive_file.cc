/*
 * Implements ArchiveFile. open records the descriptor's device, inode, size and nanosecond times
 * as a FileIdentity. Moves hand the single descriptor on, and destruction closes it. read_at
 * serves small reads from a ReadWindow cache that pread_all refills. All reads use positioned
 * pread, so they never move a file offset, and readers differ only in which window they use.
 */
#include "platform/zip/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/fs/input_file.h"
#include "platform/os_error.h"

namespace kestravon::zip {

std::expected<ArchiveFile, std::string> ArchiveFile::open(const std::filesystem::path& path) {
  auto opened = fs::open_regular_file(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const struct stat& st = opened->status;
  const FileIdentity identity{.device = static_cast<std::uint64_t>(st.st_dev),
                              .inode = static_cast<std::uint64_t>(st.st_ino),
                              .size = static_cast<std::uint64_t>(st.st_size),
                              .modified_ns = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
                              .changed_ns = std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
  return ArchiveFile(opened->fd.release(), identity);
}

ArchiveFile::ArchiveFile(ArchiveFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      identity_(std::exchange(other.identity_, FileIdentity{})),
      window_(std::move(other.window_)) {}

ArchiveFile& ArchiveFile::operator=(ArchiveFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held before is closed first. Self-assignment is skipped so a descriptor is
    // never closed while still owned.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    identity_ = std::exchange(other.identity_, FileIdentity{});
    window_ = std::move(other.window_);
  }
  return *this;
}

ArchiveFile::~ArchiveFile() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {
// Sequential small reads grow the window up to kWindow; a read elsewhere starts
// it small again, so scattered offsets in a hostile directory cost little each.
constexpr std::size_t kWindow = 256u << 10;
constexpr std::size_t kFirstWindow = 8u << 10;
}  // namespace

std::expected<std::size_t, std::string> ArchiveFile::read_at(std::uint64_t offset, std::span<char> out,
                                                             ReadWindow& window) const {
  // Reads above 32 KiB bypass the window and go straight to the file, leaving the cached bytes
  // intact.
  if (out.size() > kWindow / 8) return pread_all(offset, out);
  std::string& bytes = window.bytes_;
  const bool inside = offset >= window.offset_ && offset - window.offset_ + out.size() <= bytes.size();
  if (!inside) {
    const std::uint64_t end = window.offset_ + bytes.size();
    const bool onward = !bytes.empty() && offset >= window.offset_ && offset <= end + kWindow;
    // Refills that keep moving forward double in size: 8, 16, 32, 64, 128, then 256 KiB each. A
    // jump backwards, or one more than 256 KiB past the window's end, starts again at 8 KiB.
    window.next_size_ = onward ? std::min(window.next_size_ * 2, kWindow) : kFirstWindow;
    // A read larger than the planned size still gets a window that holds all of it.
    bytes.resize(std::max<std::size_t>(window.next_size_, out.size()));
    auto got = pread_all(offset, bytes);
    if (!got) {
      // An empty window makes the next call refill, rather than serve bytes that no longer match
      // offset_.
      bytes.clear();
      return std::unexpected(got.error());
    }
    // Near the end of the file the window holds fewer bytes than were asked for.
    bytes.resize(*got);
    window.offset_ = offset;
  }
  const std::uint64_t skip = offset - window.offset_;
  // This is reached when the file holds nothing at offset, for example when offset is at or past
  // its end.
  if (skip >= bytes.size()) return 0;
  const std::size_t n = std::min<std::size_t>(out.size(), bytes.size() - static_cast<std::size_t>(skip));
  std::memcpy(out.data(), bytes.data() + skip, n);
  return n;
}

std::expected<std::size_t, std::string> ArchiveFile::pread_all(std::uint64_t offset, std::span<char> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      // An interrupted call is retried from where it stopped.
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text_errno());
    }
    // Zero means end of file, so done can fall short of out.size().
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace kestravon::zip
