// Internal to zip_ops: writing one archive member's content to its file, the
// failure that names it, and the bound on what one extraction may write.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/zip/zip_reader.h"

namespace kestravon {

// Members up to this size are decoded and checked in memory before their file is
// touched; larger ones stream through a temporary file renamed into place.
inline constexpr std::uint64_t kInMemoryLimit = 4u << 20;

struct MemberFailure {
  bool reading;  // the archive's content failed, else the file system did
  std::string text;
};

// "Error extracting <rel>: …" or "Error writing <rel>: …".
[[nodiscard]] std::string member_failure_message(const std::string& rel, const MemberFailure& failure);

// What an extraction may still write: the sum of the sizes the directory
// records. The reader already holds each member to its own size; this bounds
// the whole run should that ever not hold. Threads may share one.
class WriteBudget {
 public:
  explicit WriteBudget(const zip::ZipArchive& archive);
  [[nodiscard]] std::expected<void, MemberFailure> spend(std::uint64_t n);

 private:
  std::atomic<std::uint64_t> left_{0};
};

// Reads the member's content to its end, checking it as a write would, and
// writes nothing.
[[nodiscard]] std::expected<void, MemberFailure> check_content(zip::ZipMember& member, WriteBudget& budget);

// Writes the member's whole content, read into memory first, to file (created
// or truncated, links followed).
[[nodiscard]] std::expected<void, MemberFailure> write_small(zip::ZipMember& member, const std::filesystem::path& file,
                                                             WriteBudget& budget);

// Streams the member's content into a new file beside file and renames it onto
// file once the content checked out; on failure nothing is left at file.
[[nodiscard]] std::expected<void, MemberFailure> write_streamed(zip::ZipMember& member,
                                                                const std::filesystem::path& file, WriteBudget& budget);

}  // namespace kestravon
