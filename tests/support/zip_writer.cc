/*
 * Builds ZIP archives in memory. For each entry it writes the local header, the compressed data
 * and an optional descriptor to the output, while the matching central record is collected in a
 * separate string. The central directory, an optional ZIP64 end record with its locator, and the
 * end record follow. Overrides let a header carry values that differ from the data. Layout offsets
 * count from the start of the output, prefix included, while offsets written into the archive
 * count from the end of the prefix.
 */
#include "support/zip_writer.h"

#include <bzlib.h>
#include <zlib.h>
#include <zstd.h>

#include <fstream>

namespace kestravon::test {
namespace {

// Little-endian, keeping only the low bits: 0x12345 passed to put16 writes the bytes 0x45 and
// 0x23, so a value wider than its field is truncated.
void put16(std::string& out, std::uint64_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint64_t v) {
  put16(out, v & 0xFFFF);
  put16(out, (v >> 16) & 0xFFFF);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, v & 0xFFFFFFFF);
  put32(out, v >> 32);
}

// Returns the bytes as they will be stored for the entry's method; a value outside the enum falls
// through and is stored unchanged.
std::string compress(const ZipEntrySpec& spec) {
  switch (spec.method) {
    case ZipMethod::Stored:
      return spec.content;
    case ZipMethod::Deflate:
      return deflate_raw(spec.content);
    case ZipMethod::Bzip2:
      return bzip2_compress(spec.content);
    case ZipMethod::Zstd:
      return zstd_compress(spec.content);
  }
  return spec.content;
}

}  // namespace

std::string deflate_raw(const std::string& data) {
  z_stream z{};
  // Negative window bits give a raw deflate stream with no zlib header or trailer, which is the
  // form ZIP method 8 stores; the level is the fastest one.
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // Sized above deflateBound so that a single Z_FINISH call can complete the stream; the buffer is
  // then cut back to total_out.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string bzip2_compress(const std::string& data) {
  // len goes in as the buffer's capacity, the input plus 1% plus 600 bytes, and comes back as the
  // number of bytes written.
  unsigned int len = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  std::string out(len, '\0');
  BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(data.data()), static_cast<unsigned int>(data.size()), 1,
                           0, 0);
  out.resize(len);
  return out;
}

std::string zstd_compress(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  // compressBound guarantees the output fits, and the buffer is resized to the length
  // ZSTD_compress returns, at level 3.
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
  return out;
}

std::uint32_t crc32_of(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

ZipWriter& ZipWriter::add(ZipEntrySpec spec) {
  entries_.push_back(std::move(spec));
  return *this;
}

ZipWriter& ZipWriter::add_file(std::string name, std::string content, ZipMethod method) {
  ZipEntrySpec spec;
  spec.name = std::move(name);
  spec.content = std::move(content);
  spec.method = method;
  return add(std::move(spec));
}

// A folder is an entry with empty, stored content; the name supplies the trailing slash.
ZipWriter& ZipWriter::add_folder(std::string name) { return add_file(std::move(name), ""); }

ZipWriter& ZipWriter::comment(std::string text) {
  comment_ = std::move(text);
  return *this;
}

ZipWriter& ZipWriter::force_zip64_end(bool on) {
  zip64_end_ = on;
  return *this;
}

ZipWriter& ZipWriter::prefix(std::string bytes) {
  prefix_ = std::move(bytes);
  return *this;
}

ZipBytes ZipWriter::build() const {
  ZipBytes result;
  std::string& out = result.bytes;
  ZipLayout& layout = result.layout;
  out = prefix_;
  std::string central;
  const std::uint64_t base = prefix_.size();  // offsets are relative to the archive's own start

  for (const ZipEntrySpec& e : entries_) {
    const std::string data = compress(e);
    // The CRC covers the uncompressed content, not the stored bytes, unless an override is given.
    const std::uint32_t crc = e.crc_override.value_or(crc32_of(e.content));
    const std::uint64_t usize = e.declared_size.value_or(e.content.size());
    const std::uint64_t csize = e.declared_compressed.value_or(data.size());
    const std::uint16_t method = e.raw_method.value_or(static_cast<std::uint16_t>(e.method));
    std::uint16_t flags = 0;
    if (e.encrypted) flags |= 1u << 0;
    if (e.data_descriptor) flags |= 1u << 3;
    if (e.utf8_flag) flags |= 1u << 11;
    const std::uint64_t local_offset = out.size() - base;
    // Only the local header uses local_name; the central record always carries e.name.
    const std::string& local_name = e.local_name ? *e.local_name : e.name;

    // An absolute position in the output, prefix included, unlike local_offset.
    layout.local_header_offsets.push_back(out.size());
    put32(out, 0x04034b50);
    // Version needed to extract: 45 when ZIP64 fields are present, otherwise 20.
    put16(out, e.zip64 ? 45 : 20);
    put16(out, flags);
    put16(out, method);
    put16(out, 0);     // time
    put16(out, 0x21);  // date 1980-01-01
    std::string local_extra;
    if (e.zip64) {
      put16(local_extra, 0x0001);
      put16(local_extra, 16);
      // With a descriptor, the local ZIP64 sizes are zero as well, and the real values follow the
      // data.
      put64(local_extra, e.data_descriptor ? 0 : usize);
      put64(local_extra, e.data_descriptor ? 0 : csize);
    }
    put32(out, e.data_descriptor ? 0 : crc);
    // 0xFFFFFFFF tells a reader to take the size from the ZIP64 extra field.
    put32(out, e.zip64 ? 0xFFFFFFFF : (e.data_descriptor ? 0 : csize));
    put32(out, e.zip64 ? 0xFFFFFFFF : (e.data_descriptor ? 0 : usize));
    put16(out, local_name.size());
    put16(out, local_extra.size());
    out += local_name;
    out += local_extra;
    layout.data_offsets.push_back(out.size());
    out += data;
    // Descriptor: signature, CRC, then the sizes in 8 bytes each under ZIP64 and in 4 bytes each
    // otherwise.
    if (e.data_descriptor) {
      put32(out, 0x08074b50);
      put32(out, crc);
      if (e.zip64) {
        put64(out, csize);
        put64(out, usize);
      } else {
        put32(out, csize);
        put32(out, usize);
      }
    }

    // The override appears both in the 32-bit field and in the ZIP64 extra field.
    const std::uint64_t recorded_offset = e.local_offset_override.value_or(local_offset);
    std::string central_extra;
    if (e.zip64) {
      put16(central_extra, 0x0001);
      put16(central_extra, 24);
      put64(central_extra, usize);
      put64(central_extra, csize);
      put64(central_extra, recorded_offset);
    }
    layout.central_header_offsets.push_back(central.size());
    put32(central, 0x02014b50);
    put16(central, 0x031E);  // made by Unix, version 3.0
    put16(central, e.zip64 ? 45 : 20);
    put16(central, flags);
    put16(central, method);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, e.zip64 ? 0xFFFFFFFF : csize);
    put32(central, e.zip64 ? 0xFFFFFFFF : usize);
    put16(central, e.name.size());
    put16(central, central_extra.size());
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, e.zip64 ? 0xFFFFFFFF : recorded_offset);
    central += e.name;
    central += central_extra;
  }

  // For example, with a 10-byte prefix and 100 bytes of entries, layout records 110 while the end
  // records store 100.
  layout.central_directory_offset = out.size();
  for (auto& offset : layout.central_header_offsets) offset += out.size();
  const std::uint64_t cd_offset = out.size() - base;
  out += central;
  const std::uint64_t count = entries_.size();
  if (zip64_end_) {
    layout.zip64_end_offset = out.size();
    const std::uint64_t zip64_end = out.size() - base;
    put32(out, 0x06064b50);
    // 44 is the size of the record that follows this field.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, count);
    put64(out, count);
    put64(out, central.size());
    put64(out, cd_offset);
    // The locator: signature, disk 0, the ZIP64 end record's offset from the archive start, and a
    // total of one disk.
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, zip64_end);
    put32(out, 1);
  }
  layout.end_offset = out.size();
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // With the ZIP64 end record, these fields hold their maximum values, so readers take the real
  // values from that record.
  put16(out, zip64_end_ ? 0xFFFF : count);
  put16(out, zip64_end_ ? 0xFFFF : count);
  put32(out, zip64_end_ ? 0xFFFFFFFF : central.size());
  put32(out, zip64_end_ ? 0xFFFFFFFF : cd_offset);
  put16(out, comment_.size());
  out += comment_;
  return result;
}

ZipLayout ZipWriter::write(const std::filesystem::path& path) const {
  ZipBytes built = build();
  write_bytes(path, built.bytes);
  return built.layout;
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  // Errors from creating the parent folders are ignored; the stream opened next truncates any
  // existing file.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kestravon::test
