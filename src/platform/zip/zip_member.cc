// Opening one member and streaming its content through the method's decoder.
#include <bzlib.h>
#include <libdeflate.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "platform/os_error.h"
#include "platform/zip/zip_format.h"
#include "platform/zip/zip_reader.h"

namespace kestravon::zip {
namespace {

// Members up to this size are inflated in one call when read whole.
constexpr std::uint64_t kWholeBufferLimit = 8u << 20;
// refill grows its chunks fourfold from 4 KiB: 4, 16 and 64 KiB, then 256 KiB for every later
// read.
constexpr std::size_t kFirstInputChunk = 4096;
constexpr std::size_t kMaxInputChunk = 256u << 10;
// Bytes read past a local header when a member is opened: its name, extra field
// and, for most small members, all of their data.
constexpr std::size_t kHeaderReadAhead = 2048;

// Uses the system's own ENOMEM text, so memory failures read like other system errors.
std::string out_of_memory() { return os_error_text(std::make_error_code(std::errc::not_enough_memory)); }

// Called only with a compressed method. open has already refused unknown methods, so the default
// case is Zstandard.
std::string corrupt(std::uint16_t method) {
  switch (method) {
    case kMethodDeflate:
      return invalid_archive("Corrupt deflate stream");
    case kMethodBzip2:
      return invalid_archive("Corrupt bzip2 stream");
    default:
      return invalid_archive("Corrupt Zstandard stream");
  }
}

}  // namespace

// Decoding state for one member, held on the heap behind ZipMember's pointer, so moving a member
// never moves the decoder structs.
struct ZipMember::State {
  const ArchiveFile* file = nullptr;
  ReadWindow* window = nullptr;        // the caller's, or null for the file's own
  const MemberEntry* entry = nullptr;  // owned by the archive's entry list
  std::uint64_t in_pos = 0;            // next compressed byte to fetch from the file
  std::uint64_t in_left = 0;           // compressed bytes not yet fetched
  // in_buf first holds the header read-ahead and later each refilled chunk. A refill overwrites
  // it, so pending bytes must be handed to a decoder first.
  std::string in_buf;
  // Compressed bytes fetched along with the local header, not yet handed to a decoder.
  std::size_t pending_begin = 0;
  std::size_t pending_end = 0;
  std::size_t next_chunk = kFirstInputChunk;
  // produced and crc cover every byte returned so far; finish compares both with the entry.
  std::uint64_t produced = 0;
  std::uint32_t crc = 0;
  bool ended = false;     // the decoder reported the end of the content
  bool finished = false;  // end reached and checked
  // Once this is set, every later read returns the text again.
  std::optional<std::string> error;

  // Each decoder is created on first use, and these flags and the pointer tell the destructor
  // which ones to release.
  bool z_ready = false;
  z_stream z{};
  bool bz_ready = false;
  bz_stream bz{};
  ZSTD_DCtx* zs = nullptr;
  ZSTD_inBuffer zin{nullptr, 0, 0};

  ~State() {
    if (z_ready) inflateEnd(&z);
    if (bz_ready) BZ2_bzDecompressEnd(&bz);
    if (zs) ZSTD_freeDCtx(zs);
  }

  std::expected<std::size_t, std::string> read_at(std::uint64_t offset, std::span<char> out) const {
    // A null window means the file's own window, which every member opened without one shares.
    return window ? file->read_at(offset, out, *window) : file->read_at(offset, out);
  }

  std::string fail(std::string text) {
    // The error is recorded and also returned, so a caller can write return
    // std::unexpected(fail(...)) in one step.
    error = text;
    return text;
  }

  // Fetches the next chunk of compressed input into in_buf; false on failure (error set).
  bool refill() {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(in_left, next_chunk));
    next_chunk = std::min(next_chunk * 4, kMaxInputChunk);
    in_buf.resize(want);
    auto got = read_at(in_pos, in_buf);
    if (!got) return (fail(got.error()), false);
    // A short read means the file ends before the member's recorded compressed size.
    if (*got != want) return (fail(invalid_archive(kDataPastEnd)), false);
    in_pos += want;
    in_left -= want;
    return true;
  }

  std::size_t pending() const { return pending_end - pending_begin; }

  std::expected<std::size_t, std::string> decode_stored(char* out, std::size_t cap) {
    // Stored data copies the read-ahead first, then reads straight into the caller's buffer
    // without going through in_buf.
    if (pending() > 0) {
      const std::size_t n = std::min(cap, pending());
      std::memcpy(out, in_buf.data() + pending_begin, n);
      pending_begin += n;
      // Stored content is as long as its compressed data, so it ends when both pending and
      // unfetched bytes run out.
      if (pending() == 0 && in_left == 0) ended = true;
      return n;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(cap, in_left));
    auto got = read_at(in_pos, std::span<char>(out, want));
    if (!got) return std::unexpected(fail(got.error()));
    if (*got != want) return std::unexpected(fail(invalid_archive(kDataPastEnd)));
    in_pos += want;
    in_left -= want;
    if (in_left == 0) ended = true;
    return want;
  }

  std::expected<std::size_t, std::string> decode_deflate(char* out, std::size_t cap) {
    if (!z_ready) {
      // Negative window bits select raw deflate with no zlib header.
      if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::unexpected(fail(out_of_memory()));
      z_ready = true;
      // The read-ahead becomes the first input, and pending is emptied so those bytes are not
      // handed over twice.
      z.next_in = reinterpret_cast<Bytef*>(in_buf.data() + pending_begin);
      z.avail_in = static_cast<uInt>(pending());
      pending_begin = pending_end;
    }
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(cap, std::numeric_limits<uInt>::max()));
    while (z.avail_out > 0) {
      // A refill happens only after inflate has used all its input, so in_buf is never overwritten
      // while inflate still points into it.
      if (z.avail_in == 0 && in_left > 0) {
        if (!refill()) return std::unexpected(*error);
        z.next_in = reinterpret_cast<Bytef*>(in_buf.data());
        z.avail_in = static_cast<uInt>(in_buf.size());
      }
      const uInt before_out = z.avail_out;
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended = true;
        break;
      }
      if (rc == Z_MEM_ERROR) return std::unexpected(fail(out_of_memory()));
      // Z_BUF_ERROR only means no progress was made in this call; the test below decides whether
      // that is fatal.
      if (rc != Z_OK && rc != Z_BUF_ERROR) return std::unexpected(fail(corrupt(kMethodDeflate)));
      // No input left and no progress: the stream stops short of its end.
      if (z.avail_in == 0 && in_left == 0 && z.avail_out == before_out)
        return std::unexpected(fail(corrupt(kMethodDeflate)));
      // Returns as soon as any output exists, so a call may give fewer bytes than cap.
      if (z.avail_out != before_out) break;
    }
    return cap - z.avail_out;
  }

  std::expected<std::size_t, std::string> decode_bzip2(char* out, std::size_t cap) {
    if (!bz_ready) {
      // Verbosity 0, and the normal rather than the small-memory algorithm.
      if (BZ2_bzDecompressInit(&bz, 0, 0) != BZ_OK) return std::unexpected(fail(out_of_memory()));
      bz_ready = true;
      bz.next_in = in_buf.data() + pending_begin;
      bz.avail_in = static_cast<unsigned>(pending());
      pending_begin = pending_end;
    }
    bz.next_out = out;
    bz.avail_out = static_cast<unsigned>(std::min<std::size_t>(cap, std::numeric_limits<unsigned>::max()));
    while (bz.avail_out > 0) {
      if (bz.avail_in == 0 && in_left > 0) {
        if (!refill()) return std::unexpected(*error);
        bz.next_in = in_buf.data();
        bz.avail_in = static_cast<unsigned>(in_buf.size());
      }
      const unsigned before_out = bz.avail_out;
      const unsigned before_in = bz.avail_in;
      const int rc = BZ2_bzDecompress(&bz);
      if (rc == BZ_STREAM_END) {
        ended = true;
        break;
      }
      if (rc == BZ_MEM_ERROR) return std::unexpected(fail(out_of_memory()));
      if (rc != BZ_OK) return std::unexpected(fail(corrupt(kMethodBzip2)));
      if (bz.avail_out != before_out) break;
      // Nothing came out and no input was available for this call, with nothing left to fetch, so
      // the stream is truncated.
      if (bz.avail_in == 0 && in_left == 0 && before_in == 0) return std::unexpected(fail(corrupt(kMethodBzip2)));
    }
    return cap - bz.avail_out;
  }

  std::expected<std::size_t, std::string> decode_zstd(char* out, std::size_t cap) {
    if (!zs) {
      zs = ZSTD_createDCtx();
      if (!zs) return std::unexpected(fail(out_of_memory()));
      // Zstandard reads the read-ahead in place: its pos is pending_begin and its size pending_end
      // within in_buf.
      zin = ZSTD_inBuffer{in_buf.data(), pending_end, pending_begin};
      pending_begin = pending_end;
    }
    ZSTD_outBuffer zout{out, cap, 0};
    while (zout.pos < zout.size) {
      if (zin.pos == zin.size && in_left > 0) {
        if (!refill()) return std::unexpected(*error);
        zin = ZSTD_inBuffer{in_buf.data(), in_buf.size(), 0};
      }
      const std::size_t before_out = zout.pos;
      const std::size_t before_in = zin.pos;
      const std::size_t rc = ZSTD_decompressStream(zs, &zout, &zin);
      if (ZSTD_isError(rc)) {
        if (ZSTD_getErrorCode(rc) == ZSTD_error_memory_allocation) return std::unexpected(fail(out_of_memory()));
        return std::unexpected(fail(corrupt(kMethodZstd)));
      }
      // A finished frame with nothing after it ends the content; more input may hold another frame.
      if (rc == 0 && zin.pos == zin.size && in_left == 0) {
        ended = true;
        break;
      }
      // A finished frame with input still left does not end the content; the following frames
      // decode into the same output.
      if (zout.pos != before_out) break;
      // No input used, no output, and nothing more to fetch means the data stops inside a frame.
      if (zin.pos == before_in && zin.pos == zin.size && in_left == 0)
        return std::unexpected(fail(corrupt(kMethodZstd)));
    }
    return zout.pos;
  }

  std::expected<std::size_t, std::string> decode(char* out, std::size_t cap) {
    // open has already checked the method, so the default branch only sees Zstandard.
    switch (entry->method) {
      case kMethodStored:
        return decode_stored(out, cap);
      case kMethodDeflate:
        return decode_deflate(out, cap);
      case kMethodBzip2:
        return decode_bzip2(out, cap);
      default:
        return decode_zstd(out, cap);
    }
  }

  // The content ended: check its length and CRC-32.
  std::expected<void, std::string> finish() {
    finished = true;
    // The CRC is compared first, so content that differs in both CRC and length reports a checksum
    // failure.
    if (crc != entry->crc32) return std::unexpected(fail(std::string(kInvalidChecksum)));
    if (produced != entry->uncompressed_size) return std::unexpected(fail(invalid_archive(kSizeMismatch)));
    return {};
  }

  // At the recorded size: the decoder must have nothing more to give.
  std::expected<void, std::string> check_end() {
    // Pulls one byte at a time. Any byte means the content is longer than recorded, and zero-byte
    // steps continue until the decoder reports its end.
    while (!ended) {
      char extra;
      auto n = decode(&extra, 1);
      if (!n) return std::unexpected(n.error());
      if (*n > 0) return std::unexpected(fail(invalid_archive(kSizeMismatch)));
    }
    return finish();
  }
};

// The member points into the archive's entry list and file, so the archive must stay alive while
// the member is read.
ZipMember::ZipMember(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipMember::ZipMember(ZipMember&&) noexcept = default;
ZipMember& ZipMember::operator=(ZipMember&&) noexcept = default;
ZipMember::~ZipMember() = default;

const std::string& ZipMember::name() const { return state_->entry->name; }
bool ZipMember::is_folder() const { return state_->entry->is_folder; }
// This is the recorded size, which read checks the content against.
std::uint64_t ZipMember::size() const { return state_->entry->uncompressed_size; }
const MemberEntry& ZipMember::entry() const { return *state_->entry; }

std::expected<std::size_t, std::string> ZipMember::read(std::span<char> out) {
  State& s = *state_;
  // An earlier failure is returned again on every call.
  if (s.error) return std::unexpected(*s.error);
  if (s.finished) return 0;
  const std::uint64_t room = s.entry->uncompressed_size - s.produced;
  if (s.ended || room == 0) {
    // If the decoder ended early, finish reports the shortfall as a size mismatch unless the CRC
    // already failed. At the recorded size without an end, check_end probes for surplus bytes.
    auto end = s.ended ? s.finish() : s.check_end();
    if (!end) return std::unexpected(end.error());
    return 0;
  }
  if (out.empty()) return 0;
  // Decoders count in 32-bit units; one call fills at most 1 GiB.
  const std::size_t cap = static_cast<std::size_t>(std::min<std::uint64_t>({out.size(), room, 1u << 30}));
  auto n = s.decode(out.data(), cap);
  if (!n) return std::unexpected(n.error());
  // The CRC is updated over exactly the bytes returned.
  s.crc = libdeflate_crc32(s.crc, out.data(), *n);
  s.produced += *n;
  // Bytes already delivered stay delivered; a failed check surfaces on the next read.
  if (*n == 0) return read(out);
  return *n;
}

std::expected<std::string, std::string> ZipMember::read_up_to(std::size_t n) {
  std::string out;
  try {
    // The recorded size is only a hint: a hostile one must not reserve memory.
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>({n, size() - state_->produced, kWholeBufferLimit})));
    std::size_t have = 0;
    while (have < n) {
      // Each growth step is at least 4096 bytes and never goes beyond n.
      if (have == out.size()) out.resize(std::min(n, std::max<std::size_t>(have * 2, 4096)));
      auto got = read(std::span<char>(out.data() + have, out.size() - have));
      if (!got) return std::unexpected(got.error());
      if (*got == 0) break;
      have += *got;
    }
    out.resize(have);
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory());
  }
  return out;
}

std::expected<std::string, std::string> ZipMember::read_all() {
  State& s = *state_;
  const MemberEntry& e = *s.entry;
  // Small deflate members read untouched go through one whole-buffer inflate.
  if (e.method == kMethodDeflate && s.produced == 0 && !s.z_ready && !s.error && !s.ended && !s.finished &&
      e.uncompressed_size <= kWholeBufferLimit && e.compressed_size <= kWholeBufferLimit) {
    std::string packed(static_cast<std::size_t>(e.compressed_size), '\0');
    const std::size_t have = s.pending();
    // The read-ahead is at most compressed_size bytes, so it fits at the front of packed.
    std::memcpy(packed.data(), s.in_buf.data() + s.pending_begin, have);
    s.pending_begin = s.pending_end;
    auto got = s.read_at(s.in_pos, std::span<char>(packed.data() + have, packed.size() - have));
    if (!got) return std::unexpected(s.fail(got.error()));
    if (*got != packed.size() - have) return std::unexpected(s.fail(invalid_archive(kDataPastEnd)));
    // Output is sized to the recorded length, so longer content fails below as insufficient space.
    std::string out(static_cast<std::size_t>(e.uncompressed_size), '\0');
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) return std::unexpected(s.fail(out_of_memory()));
    std::size_t in_used = 0, out_len = 0;
    const libdeflate_result rc =
        libdeflate_deflate_decompress_ex(d, packed.data(), packed.size(), out.data(), out.size(), &in_used, &out_len);
    // Freed before the result is checked, so every return path below has already released it.
    libdeflate_free_decompressor(d);
    if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) return std::unexpected(s.fail(invalid_archive(kSizeMismatch)));
    if (rc != LIBDEFLATE_SUCCESS) return std::unexpected(s.fail(corrupt(kMethodDeflate)));
    // Shorter content is kept as it is; finish then reports the size mismatch from produced.
    out.resize(out_len);
    s.crc = libdeflate_crc32(0, out.data(), out.size());
    s.produced = out.size();
    s.ended = true;
    // Marked fully consumed, so once finish passes, later reads return 0.
    s.in_left = 0;
    auto end = s.finish();
    if (!end) return std::unexpected(end.error());
    return out;
  }
  // Larger, non-deflate or partly read members go through the streaming read instead.
  return read_up_to(std::numeric_limits<std::size_t>::max());
}

std::expected<ZipMember, std::string> ZipArchive::open_member(std::size_t i) const { return open(i, nullptr); }

std::expected<ZipMember, std::string> ZipArchive::open_member(std::size_t i, ReadWindow& window) const {
  return open(i, &window);
}

std::expected<ZipMember, std::string> ZipArchive::open(std::size_t i, ReadWindow* window) const {
  // i must index the entry list; it is not checked here.
  const MemberEntry& e = entries_[i];
  if (e.flags & kFlagEncrypted) return std::unexpected(unsupported_archive(kPasswordRequired));
  // This also catches offsets saturated by ZipArchive::read.
  if (e.local_header_offset > file_->size()) return std::unexpected(invalid_archive(kBadLocalHeader));
  // One read takes the header and, for a small member, its whole compressed data.
  auto state = std::make_unique<ZipMember::State>();
  state->file = file_.get();
  state->window = window;
  // One read covers the 30-byte header plus 2048 bytes: the name, the extra field and, for small
  // members, all their compressed data.
  state->in_buf.resize(kLocalHeaderSize + kHeaderReadAhead);
  auto got = state->read_at(e.local_header_offset, state->in_buf);
  if (!got) return std::unexpected(got.error());
  const char* head = state->in_buf.data();
  // Fewer than 30 bytes means the header runs past the end of the file.
  if (*got < kLocalHeaderSize || le32(head) != kLocalHeaderSig)
    return std::unexpected(invalid_archive(kBadLocalHeader));
  if (e.method != kMethodStored && e.method != kMethodDeflate && e.method != kMethodBzip2 && e.method != kMethodZstd)
    return std::unexpected(unsupported_archive(kMethodUnsupported));

  // The name and extra lengths come from the local header, which may differ from the central
  // record's.
  const std::size_t data_at = kLocalHeaderSize + le16(head + 26) + le16(head + 28);
  // The data must end before the next member's local header begins; past the
  // last member only the file's end bounds them.
  const auto next = std::upper_bound(header_offsets_.begin(), header_offsets_.end(), e.local_header_offset);
  // Written as subtractions so nothing overflows. With this header at 1000 and the next at 1500, a
  // compressed_size of 400 allows data_at up to 100.
  if (next != header_offsets_.end() && (e.compressed_size > *next - e.local_header_offset ||
                                        data_at > *next - e.local_header_offset - e.compressed_size))
    return std::unexpected(invalid_archive(kOverlappingMembers));
  // Counts the compressed bytes already in in_buf. For example, got 2078, data_at 60 and
  // compressed_size 500 give 500, so no further file read is needed.
  const std::size_t fetched =
      data_at < *got ? static_cast<std::size_t>(std::min<std::uint64_t>(*got - data_at, e.compressed_size)) : 0;
  state->entry = &e;
  state->pending_begin = fetched > 0 ? data_at : 0;
  state->pending_end = fetched > 0 ? data_at + fetched : 0;
  state->in_pos = e.local_header_offset + data_at + fetched;
  // For the last member nothing bounds this here; refill and decode_stored fail with kDataPastEnd
  // if the file ends first.
  state->in_left = e.compressed_size - fetched;
  // No data at all is an empty content whatever the method says.
  if (e.uncompressed_size == 0 && e.compressed_size == 0) state->ended = true;
  return ZipMember(std::move(state));
}

}  // namespace kestravon::zip
