// A file opened read-only for random access, the byte source of the ZIP reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace kestravon::zip {

// Read-ahead state of one reader of an ArchiveFile. Each thread that reads the
// same file at once brings its own window; the file itself is then shared.
class ReadWindow {
 private:
  friend class ArchiveFile;
  std::string bytes_;  // bytes of the file from offset_
  std::uint64_t offset_ = 0;
  std::size_t next_size_ = 0;  // size of the next refill
};

// What the system records of a file when it is opened. Two opens that give the
// same identity opened the same file, unchanged in between as far as the
// system can tell (size, and the times every write sets).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Owns one read-only file descriptor; movable, not copyable.
class ArchiveFile {
 public:
  // Opens path for reading. The failure is the system's error text alone
  // (e.g. "No such file or directory"); a folder fails as "Is a directory",
  // and a pipe, device or socket as "Not a regular file", without waiting.
  [[nodiscard]] static std::expected<ArchiveFile, std::string> open(const std::filesystem::path& path);

  ArchiveFile(ArchiveFile&& other) noexcept;
  ArchiveFile& operator=(ArchiveFile&& other) noexcept;
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ~ArchiveFile();

  // Size of the file when it was opened.
  [[nodiscard]] std::uint64_t size() const { return identity_.size; }
  [[nodiscard]] const FileIdentity& identity() const { return identity_; }

  // Reads up to out.size() bytes at offset; fewer only at the end of the file.
  // Small reads are served from a read-ahead window, since headers and small
  // members are read in file order. The failure is the system's error text.
  // Not for concurrent use.
  [[nodiscard]] std::expected<std::size_t, std::string> read_at(std::uint64_t offset, std::span<char> out) const {
    return read_at(offset, out, window_);
  }
  // The same through the caller's window: threads that each bring their own
  // may read the one file at once.
  [[nodiscard]] std::expected<std::size_t, std::string> read_at(std::uint64_t offset, std::span<char> out,
                                                                ReadWindow& window) const;

 private:
  ArchiveFile(int fd, const FileIdentity& identity) : fd_(fd), identity_(identity) {}
  [[nodiscard]] std::expected<std::size_t, std::string> pread_all(std::uint64_t offset, std::span<char> out) const;

  int fd_ = -1;
  FileIdentity identity_;
  mutable ReadWindow window_;
};

}  // namespace kestravon::zip
