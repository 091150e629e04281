// Record layouts, little-endian field access and the reader's failure texts,
// shared by the directory reader and the member reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestravon::zip {

// Each signature is compared with le32 of a record's first four bytes.
inline constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;
inline constexpr std::uint32_t kCentralHeaderSig = 0x02014b50;
inline constexpr std::uint32_t kEndSig = 0x06054b50;
inline constexpr std::uint32_t kZip64EndSig = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;

// These are the fixed parts of each record. Variable-length fields follow the local, central and
// end records, and the end record's comment length sits at its offset 20.
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndSize = 22;
inline constexpr std::size_t kZip64EndSize = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;
// Header ID of the extra field from which apply_zip64_extra takes 64-bit sizes and the offset.
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;

// Members with bit 0 set are refused when opened. Bit 11 chooses lossy_utf8 over decode_cp437 for
// names.
inline constexpr std::uint16_t kFlagEncrypted = 1u << 0;
inline constexpr std::uint16_t kFlagUtf8 = 1u << 11;

// Copying into bytes allows any alignment, and the shifts fix the byte order whatever the host's.
// For example, bytes 34 12 give 0x1234.
inline std::uint16_t le16(const char* p) {
  unsigned char b[2];
  std::memcpy(b, p, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline std::uint32_t le32(const char* p) {
  unsigned char b[4];
  std::memcpy(b, p, 4);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
// The low half comes first, so bytes 01 00 00 00 00 00 00 00 give 1.
inline std::uint64_t le64(const char* p) {
  return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// Failure texts. Callers put their own prefix before them.
inline std::string invalid_archive(std::string_view reason) { return "invalid Zip archive: " + std::string(reason); }
// Used for archives that are read but declined, as against invalid_archive for broken ones.
inline std::string unsupported_archive(std::string_view reason) {
  return "unsupported Zip archive: " + std::string(reason);
}
inline constexpr std::string_view kNoCentralDirectoryEnd = "Could not find central directory end";
inline constexpr std::string_view kBadCentralHeader = "Invalid Central Directory header";
inline constexpr std::string_view kBadLocalHeader = "Invalid local file header";
inline constexpr std::string_view kBadZip64End = "Invalid zip64 end of central directory record";
inline constexpr std::string_view kBadZip64Extra = "Invalid zip64 extra field";
inline constexpr std::string_view kBadDirectoryBounds = "Central directory lies outside the archive";
inline constexpr std::string_view kDataPastEnd = "Member data extends past the end of the archive";
// Used both for two entries sharing one local header and for data that runs into the next member's
// header.
inline constexpr std::string_view kOverlappingMembers = "Overlapped components (possible zip bomb)";
// Reported when decoding yields more or fewer bytes than the recorded uncompressed size.
inline constexpr std::string_view kSizeMismatch = "Member content does not match its recorded size";
inline constexpr std::string_view kPasswordRequired = "Password required to decrypt file";
inline constexpr std::string_view kMethodUnsupported = "Compression method not supported";
inline constexpr std::string_view kMultiDisk = "Support for multi-disk files is not implemented";
// finish passes this text bare, without an invalid_archive prefix.
inline constexpr std::string_view kInvalidChecksum = "Invalid checksum";

}  // namespace kestravon::zip
