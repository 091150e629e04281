// A small ZIP writer for test fixtures: well-formed archives of every method the
// reader supports, and archives damaged on purpose (the layout of what was
// written is returned so a test can corrupt a chosen structure).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestravon::test {

enum class ZipMethod : std::uint16_t { Stored = 0, Deflate = 8, Bzip2 = 12, Zstd = 93 };

// One member as written. name and content are raw bytes.
struct ZipEntrySpec {
  std::string name;
  std::string content;
  ZipMethod method = ZipMethod::Stored;
  bool utf8_flag = false;        // general-purpose bit 11
  bool encrypted = false;        // bit 0; the content is stored as given
  bool data_descriptor = false;  // bit 3: zero CRC and sizes in the local header, descriptor after the data
  bool zip64 = false;            // ZIP64 extra fields with 0xFFFFFFFF sizes in both headers
  // Raw overrides for damaged or hostile members; what is written in the headers.
  std::optional<std::uint16_t> raw_method;             // method id in both headers, data as compressed by `method`
  std::optional<std::uint32_t> crc_override;           // CRC-32 in both headers (and descriptor)
  std::optional<std::uint64_t> declared_size;          // uncompressed size in the headers
  std::optional<std::uint64_t> declared_compressed;    // compressed size in the headers
  std::optional<std::uint64_t> local_offset_override;  // local-header offset in the central record
  std::optional<std::string> local_name;               // name in the local header, when it must differ
};

// Where the parts of a written archive lie, to damage them afterwards.
struct ZipLayout {
  std::vector<std::uint64_t> local_header_offsets;
  std::vector<std::uint64_t> data_offsets;
  std::vector<std::uint64_t> central_header_offsets;
  std::uint64_t central_directory_offset = 0;
  std::uint64_t zip64_end_offset = 0;  // 0 when no ZIP64 end record was written
  std::uint64_t end_offset = 0;        // offset of the end-of-central-directory record
};

struct ZipBytes {
  std::string bytes;
  ZipLayout layout;
};

class ZipWriter {
 public:
  ZipWriter& add(ZipEntrySpec spec);
  ZipWriter& add_file(std::string name, std::string content, ZipMethod method = ZipMethod::Stored);
  ZipWriter& add_folder(std::string name);     // name should end with "/"
  ZipWriter& comment(std::string text);        // archive comment after the end record
  ZipWriter& force_zip64_end(bool on = true);  // write the ZIP64 end record and locator
  // Prepends bytes before the first local header (as in a self-extracting stub).
  ZipWriter& prefix(std::string bytes);

  [[nodiscard]] ZipBytes build() const;
  [[nodiscard]] std::string bytes() const { return build().bytes; }
  // Builds and writes to path; answers the layout.
  ZipLayout write(const std::filesystem::path& path) const;

 private:
  std::vector<ZipEntrySpec> entries_;
  std::string comment_;
  std::string prefix_;
  bool zip64_end_ = false;
};

// Compression helpers the writer uses, for tests that need raw streams.
[[nodiscard]] std::string deflate_raw(const std::string& data);
[[nodiscard]] std::string bzip2_compress(const std::string& data);
[[nodiscard]] std::string zstd_compress(const std::string& data);
[[nodiscard]] std::uint32_t crc32_of(const std::string& data);

// Writes bytes to path (creating parents); used for damaged archives.
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace kestravon::test
