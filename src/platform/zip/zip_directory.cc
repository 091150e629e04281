// Reading the end records and the central directory; opening members.
#include <algorithm>
#include <limits>
#include <optional>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"
#include "platform/zip/zip_format.h"
#include "platform/zip/zip_reader.h"

namespace kestravon::zip {
namespace {

// Describes where the central directory lies and how many records it claims, as taken from the end
// record or its ZIP64 counterpart.
struct DirectoryLocation {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;       // as recorded
  // The directory is expected to end exactly here when nothing lies between it and the end
  // records.
  std::uint64_t records_end = 0;  // where the (ZIP64) end records begin
};

// Returns fewer than n bytes when the file ends first, so callers must compare sizes.
std::expected<std::string, std::string> read_exact(const ArchiveFile& file, std::uint64_t offset, std::size_t n) {
  std::string buf(n, '\0');
  auto got = file.read_at(offset, buf);
  if (!got) return std::unexpected(got.error());
  buf.resize(*got);
  return buf;
}

std::expected<DirectoryLocation, std::string> read_zip64_end(const ArchiveFile& file, std::uint64_t end_pos,
                                                             DirectoryLocation loc) {
  // Without a locator right before the end record, or with a wrong signature there, the classic
  // values in loc stand.
  if (end_pos < kZip64LocatorSize) return loc;
  auto locator = read_exact(file, end_pos - kZip64LocatorSize, kZip64LocatorSize);
  if (!locator) return std::unexpected(locator.error());
  if (locator->size() != kZip64LocatorSize || le32(locator->data()) != kZip64LocatorSig) return loc;
  // Values above one at offset 16 of the locator are refused as multi-disk.
  if (le32(locator->data() + 16) > 1) return std::unexpected(unsupported_archive(kMultiDisk));

  const std::uint64_t locator_pos = end_pos - kZip64LocatorSize;
  // The recorded offset first; a prefixed archive (self-extractor stub) shifts it,
  // so also look right before the locator.
  std::optional<std::uint64_t> record_pos;
  for (const std::uint64_t candidate :
       {le64(locator->data() + 8), locator_pos - std::min<std::uint64_t>(locator_pos, kZip64EndSize)}) {
    // A candidate must leave room for a whole 56-byte record before the locator. The fallback for
    // a locator less than 56 bytes from the start becomes 0 and fails this test.
    if (candidate > locator_pos || locator_pos - candidate < kZip64EndSize) continue;
    auto sig = read_exact(file, candidate, 4);
    if (!sig) return std::unexpected(sig.error());
    if (sig->size() == 4 && le32(sig->data()) == kZip64EndSig) {
      record_pos = candidate;
      break;
    }
  }
  if (!record_pos) return std::unexpected(invalid_archive(kBadZip64End));
  auto rec = read_exact(file, *record_pos, kZip64EndSize);
  if (!rec) return std::unexpected(rec.error());
  if (rec->size() != kZip64EndSize) return std::unexpected(invalid_archive(kBadZip64End));
  if (le32(rec->data() + 16) != 0 || le32(rec->data() + 20) != 0)
    return std::unexpected(unsupported_archive(kMultiDisk));
  // The 64-bit values replace those from the classic end record entirely, whatever the classic
  // values were.
  loc.entries = le64(rec->data() + 32);
  loc.size = le64(rec->data() + 40);
  loc.offset = le64(rec->data() + 48);
  loc.records_end = *record_pos;
  return loc;
}

std::expected<DirectoryLocation, std::string> find_directory(const ArchiveFile& file) {
  const std::uint64_t size = file.size();
  if (size < kEndSize) return std::unexpected(invalid_archive(kNoCentralDirectoryEnd));
  // The end record is 22 bytes plus a comment of at most 65535, so it must start within the last
  // 65557 bytes.
  const std::size_t tail_len = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + 0xFFFF));
  auto tail = read_exact(file, size - tail_len, tail_len);
  if (!tail) return std::unexpected(tail.error());
  if (tail->size() != tail_len) return std::unexpected(invalid_archive(kNoCentralDirectoryEnd));

  // Search backwards. The comment may itself hold the signature, even a whole
  // record, so a record whose comment ends exactly at the end of the file wins;
  // failing that, the last one whose comment fits in what follows it (bytes
  // appended after the archive).
  std::optional<std::size_t> found;
  for (const bool exact : {true, false}) {
    // i starts at the last offset where a whole 22-byte record fits and counts down to 0.
    for (std::size_t i = tail_len - kEndSize + 1; i-- > 0 && !found;) {
      const char* p = tail->data() + i;
      if (le32(p) != kEndSig) continue;
      const std::size_t record_end = i + kEndSize + le16(p + 20);
      // Take tail_len 100 and a record at 68 with comment length 10: record_end is 100, so the
      // exact pass takes it. With comment length 5 only the second pass would.
      if (exact ? record_end == tail_len : record_end <= tail_len) found = i;
    }
    if (found) break;
  }
  if (found) {
    const std::size_t i = *found;
    const char* p = tail->data() + i;
    const std::uint64_t end_pos = size - tail_len + i;
    if (le16(p + 4) != 0 || le16(p + 6) != 0) return std::unexpected(unsupported_archive(kMultiDisk));
    DirectoryLocation loc;
    loc.entries = le16(p + 10);
    loc.size = le32(p + 12);
    loc.offset = le32(p + 16);
    loc.records_end = end_pos;
    // records_end starts as the end record's position; read_zip64_end moves it to the ZIP64 record
    // when one is found.
    return read_zip64_end(file, end_pos, loc);
  }
  return std::unexpected(invalid_archive(kNoCentralDirectoryEnd));
}

// Reads [begin, end) of the file in large chunks; hands out contiguous spans.
class ChunkReader {
 public:
  // The pointer that take returns stays valid only until the next take, which may erase and resize
  // buf_.
  ChunkReader(const ArchiveFile& file, std::uint64_t begin, std::uint64_t end) : file_(file), pos_(begin), end_(end) {}

  // n contiguous bytes, or nullptr when the region holds fewer.
  std::expected<const char*, std::string> take(std::size_t n) {
    if (buf_end_ - buf_pos_ < n) {
      const std::uint64_t have = buf_end_ - buf_pos_;
      // When the region has too few bytes left, take returns nullptr, which callers report as a
      // bad central header.
      if (end_ - pos_ < n - have) return nullptr;
      // Unconsumed bytes move to the front, so a record split across two chunks still comes out
      // contiguous.
      buf_.erase(0, buf_pos_);
      buf_.resize(have);
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(end_ - pos_, std::max<std::uint64_t>(n - have, kChunk)));
      buf_.resize(have + want);
      auto got = file_.read_at(pos_, std::span<char>(buf_.data() + have, want));
      if (!got) return std::unexpected(got.error());
      // A short read means the file ends before the recorded directory does.
      if (*got != want) return nullptr;
      pos_ += want;
      buf_pos_ = 0;
      buf_end_ = have + want;
    }
    const char* p = buf_.data() + buf_pos_;
    buf_pos_ += n;
    return p;
  }

 private:
  static constexpr std::size_t kChunk = 64 << 10;  // small enough to be reused rather than mapped afresh
  const ArchiveFile& file_;
  std::uint64_t pos_;
  std::uint64_t end_;
  std::string buf_;
  std::size_t buf_pos_ = 0;
  std::size_t buf_end_ = 0;
};

// Applies the ZIP64 extended-information field to the values recorded as all ones.
bool apply_zip64_extra(std::string_view extra, MemberEntry& e, bool need_usize, bool need_csize, bool need_offset) {
  while (extra.size() >= 4) {
    const std::uint16_t id = le16(extra.data());
    const std::uint16_t len = le16(extra.data() + 2);
    // A field that claims more bytes than remain stops the walk, and the result then depends only
    // on the need flags.
    if (len > extra.size() - 4) break;
    std::string_view data = extra.substr(4, len);
    if (id == kZip64ExtraId) {
      // Values appear in the order usize, csize, offset, and only those whose 32-bit field was all
      // ones are present. With only need_offset set, the first 8 bytes are the offset.
      auto take64 = [&data](std::uint64_t& out) {
        if (data.size() < 8) return false;
        out = le64(data.data());
        data.remove_prefix(8);
        return true;
      };
      if (need_usize && !take64(e.uncompressed_size)) return false;
      if (need_csize && !take64(e.compressed_size)) return false;
      if (need_offset && !take64(e.local_header_offset)) return false;
      return true;
    }
    extra.remove_prefix(4 + len);
  }
  // No ZIP64 field was found, which succeeds only if nothing was needed.
  return !(need_usize || need_csize || need_offset);
}

}  // namespace

std::expected<ZipArchive, std::string> ZipArchive::read(ArchiveFile file) {
  auto loc = find_directory(file);
  if (!loc) return std::unexpected(loc.error());
  // A directory larger than everything before the end records cannot fit in the file.
  if (loc->size > loc->records_end) return std::unexpected(invalid_archive(kBadDirectoryBounds));
  // Each record takes at least 46 bytes, which bounds the count a hostile end record can claim.
  if (loc->entries > loc->size / kCentralHeaderSize) return std::unexpected(invalid_archive(kBadCentralHeader));

  // Offsets are relative to the archive's start, which data prepended to the
  // archive moves; the directory sits right before the end records.
  std::uint64_t base = 0;
  // This is where the directory must begin if it directly precedes the end records.
  const std::uint64_t expected_start = loc->records_end - loc->size;
  if (loc->offset != expected_start) {
    bool at_recorded = false;
    // A directory found at its recorded offset is kept even if it ends short of records_end. A
    // shift is assumed only when none is found there.
    if (loc->offset <= loc->records_end - loc->size) {
      auto sig = read_exact(file, loc->offset, 4);
      if (!sig) return std::unexpected(sig.error());
      at_recorded = sig->size() == 4 && le32(sig->data()) == kCentralHeaderSig;
    }
    if (!at_recorded) {
      if (loc->offset > expected_start) return std::unexpected(invalid_archive(kBadDirectoryBounds));
      // For example, with a 4096-byte stub before the archive, the recorded offset is 1000 and
      // expected_start is 5096. base is then 4096, which is added to every local header offset
      // below.
      base = expected_start - loc->offset;
    }
  }
  const std::uint64_t start = base + loc->offset;

  std::vector<MemberEntry> entries;
  // The reservation is capped at 2^20 entries so a hostile count reserves little up front;
  // push_back grows the vector past that.
  entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(loc->entries, 1u << 20)));
  ChunkReader in(file, start, start + loc->size);
  for (std::uint64_t i = 0; i < loc->entries; ++i) {
    auto head = in.take(kCentralHeaderSize);
    if (!head) return std::unexpected(head.error());
    if (*head == nullptr || le32(*head) != kCentralHeaderSig)
      return std::unexpected(invalid_archive(kBadCentralHeader));
    // h points into the ChunkReader buffer, so every fixed field is read before the next take can
    // move that buffer.
    const char* h = *head;
    MemberEntry e;
    e.flags = le16(h + 8);
    e.method = le16(h + 10);
    e.crc32 = le32(h + 16);
    e.compressed_size = le32(h + 20);
    e.uncompressed_size = le32(h + 24);
    const std::size_t name_len = le16(h + 28);
    const std::size_t extra_len = le16(h + 30);
    const std::size_t comment_len = le16(h + 32);
    const bool need_disk = le16(h + 34) == 0xFFFF;
    e.local_header_offset = le32(h + 42);

    auto var = in.take(name_len + extra_len + comment_len);
    if (!var) return std::unexpected(var.error());
    if (*var == nullptr) return std::unexpected(invalid_archive(kBadCentralHeader));
    const std::string_view raw_name(*var, name_len);
    const std::string_view extra(*var + name_len, extra_len);

    const bool need_usize = e.uncompressed_size == 0xFFFFFFFF;
    const bool need_csize = e.compressed_size == 0xFFFFFFFF;
    const bool need_offset = e.local_header_offset == 0xFFFFFFFF;
    // need_disk alone never causes a failure: with no value needed, apply_zip64_extra returns
    // true.
    if ((need_usize || need_csize || need_offset || need_disk) &&
        !apply_zip64_extra(extra, e, need_usize, need_csize, need_offset))
      return std::unexpected(invalid_archive(kBadZip64Extra));

    // The sum saturates instead of wrapping. An offset pushed past 2^64-1 becomes the maximum,
    // which open_member then rejects as beyond the file size.
    if (e.local_header_offset > std::numeric_limits<std::uint64_t>::max() - base)
      e.local_header_offset = std::numeric_limits<std::uint64_t>::max();
    else
      e.local_header_offset += base;
    // Either '/' or '\\' at the end marks a folder; an empty name is never a folder.
    e.is_folder = !raw_name.empty() && (raw_name.back() == '/' || raw_name.back() == '\\');
    e.name = (e.flags & kFlagUtf8) ? lossy_utf8(raw_name) : decode_cp437(raw_name);
    entries.push_back(std::move(e));
  }
  // Members sharing one local header share their data: several names for one
  // stream multiply what an extraction writes.
  std::vector<std::uint64_t> offsets;
  offsets.reserve(entries.size());
  for (const MemberEntry& e : entries) offsets.push_back(e.local_header_offset);
  // Central-directory order is file order in most archives.
  if (!std::is_sorted(offsets.begin(), offsets.end())) std::sort(offsets.begin(), offsets.end());
  // Equal neighbours after sorting mean two entries point at one local header.
  if (std::adjacent_find(offsets.begin(), offsets.end()) != offsets.end())
    return std::unexpected(invalid_archive(kOverlappingMembers));
  // The file is placed on the heap, so members' pointers to it stay valid when the ZipArchive
  // itself is moved.
  return ZipArchive(std::make_unique<ArchiveFile>(std::move(file)), std::move(entries), std::move(offsets));
}

ZipArchive::~ZipArchive() = default;

std::expected<ZipArchive, OpenError> open_zip(const std::filesystem::path& path) {
  auto file = ArchiveFile::open(path);
  // Stage tells the caller whether opening or parsing failed; the text is passed on unchanged.
  if (!file) return std::unexpected(OpenError{OpenError::Stage::OpenFile, file.error()});
  auto archive = ZipArchive::read(std::move(*file));
  if (!archive) return std::unexpected(OpenError{OpenError::Stage::ReadDirectory, archive.error()});
  return std::move(*archive);
}

}  // namespace kestravon::zip
