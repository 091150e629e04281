// Our own ZIP reader: end-of-central-directory search (comments and ZIP64
// included), central-directory order, local-header checks, data descriptors,
// name decoding (UTF-8 flag or code page 437) and streaming reads of the
// stored, deflate, bzip2 and Zstandard methods with a CRC-32 check at the end.
//
// Failure texts are the ones users see after a command's prefix:
//   "invalid Zip archive: <reason>"      damaged structure, e.g.
//       "Could not find central directory end", "Invalid Central Directory header",
//       "Invalid local file header", "Overlapped components (possible zip bomb)"
//   "unsupported Zip archive: Password required to decrypt file"   encryption flag
//   "unsupported Zip archive: Compression method not supported"    method not 0/8/12/93
//   "Invalid checksum"                   content read to its end with a wrong CRC-32
//   the system's error text alone        plain input failure
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip/archive_file.h"

namespace kestravon::zip {

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodBzip2 = 12;
inline constexpr std::uint16_t kMethodZstd = 93;

// What the central directory records of one member.
struct MemberEntry {
  std::string name;        // decoded to UTF-8 text, exactly as stored ("\" not replaced)
  bool is_folder = false;  // the raw name ends with "/" or "\"
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;  // in the file, data prepended to the archive included
};

// Why open_zip failed: the file could not be opened (text = system error) or its
// directory could not be read (text = reader's text above).
struct OpenError {
  enum class Stage { OpenFile, ReadDirectory };
  Stage stage = Stage::OpenFile;
  std::string text;
};

class ZipArchive;

// One opened member and a streaming reader of its content. Refers to the
// ZipArchive it came from, which must outlive it. Movable, not copyable.
class ZipMember {
 public:
  ZipMember(ZipMember&&) noexcept;
  ZipMember& operator=(ZipMember&&) noexcept;
  ZipMember(const ZipMember&) = delete;
  ZipMember& operator=(const ZipMember&) = delete;
  ~ZipMember();

  [[nodiscard]] const std::string& name() const;
  [[nodiscard]] bool is_folder() const;
  // The uncompressed size that the central directory records.
  [[nodiscard]] std::uint64_t size() const;
  [[nodiscard]] const MemberEntry& entry() const;

  // Reads up to out.size() bytes of content; answers 0 at the end (and for an
  // empty out). Reaching the end checks the CRC-32 ("Invalid checksum") and that
  // the content is as long as recorded; bytes delivered before that stay
  // delivered. Never produces more than the recorded size. After a failure every
  // later read fails the same way.
  [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<char> out);

  // Up to n bytes from the current position; fewer only when the content ends.
  [[nodiscard]] std::expected<std::string, std::string> read_up_to(std::size_t n);

  // The rest of the content, checked to its end. Callers bound memory by
  // looking at size() first; the result never exceeds the recorded size.
  [[nodiscard]] std::expected<std::string, std::string> read_all();

 private:
  friend class ZipArchive;
  struct State;
  explicit ZipMember(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// An archive whose central directory has been read. Move-only; members opened
// from it keep pointing at its file, so it must outlive them.
class ZipArchive {
 public:
  // Reads the directory of an open file; failure = reader's text. Two members
  // whose local headers lie at the same offset are refused here.
  [[nodiscard]] static std::expected<ZipArchive, std::string> read(ArchiveFile file);

  ZipArchive(ZipArchive&&) noexcept = default;
  ZipArchive& operator=(ZipArchive&&) noexcept = default;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  [[nodiscard]] std::size_t member_count() const { return entries_.size(); }

  // The file the directory was read from.
  [[nodiscard]] const ArchiveFile& file() const { return *file_; }

  // Central-directory data of member i (i < member_count()), without opening it.
  [[nodiscard]] const MemberEntry& entry(std::size_t i) const { return entries_[i]; }

  // Opens member i: refuses the encryption flag, checks the local header and
  // refuses methods other than 0, 8, 12 and 93, and refuses a member whose data
  // run into the next member's local header. Failure = reader's text.
  [[nodiscard]] std::expected<ZipMember, std::string> open_member(std::size_t i) const;
  // The same, reading through the caller's window: threads that each bring
  // their own may open and read members of one archive at once.
  [[nodiscard]] std::expected<ZipMember, std::string> open_member(std::size_t i, ReadWindow& window) const;

 private:
  [[nodiscard]] std::expected<ZipMember, std::string> open(std::size_t i, ReadWindow* window) const;
  ZipArchive(std::unique_ptr<ArchiveFile> file, std::vector<MemberEntry> entries,
             std::vector<std::uint64_t> header_offsets)
      : file_(std::move(file)), entries_(std::move(entries)), header_offsets_(std::move(header_offsets)) {}
  std::unique_ptr<ArchiveFile> file_;  // heap-held so members' pointers survive a move
  std::vector<MemberEntry> entries_;
  std::vector<std::uint64_t> header_offsets_;  // every member's local-header offset, ascending, no repeats
};

// Opens path read-only and reads its directory.
[[nodiscard]] std::expected<ZipArchive, OpenError> open_zip(const std::filesystem::path& path);

}  // namespace kestravon::zip
