// Sequential reading of one file, for contents that are checked or compared in
// chunks so that memory stays bounded whatever the file's size.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/fs/unique_fd.h"

namespace kestravon::fs {

// Why a file that is a folder's entry but no regular file is not read.
inline constexpr const char* kNotARegularFile = "Not a regular file";

// A regular file opened for reading, with what fstat answered on it.
struct OpenRegularFile {
  UniqueFd fd;
  struct stat status {};
};

// Opens path for reading (links followed) only when it is a regular file,
// never waiting for a pipe's writer. Failure: the system's error text ("Is a
// directory" for a folder), or kNotARegularFile for a pipe, socket or device.
[[nodiscard]] std::expected<OpenRegularFile, std::string> open_regular_file(const std::filesystem::path& path);

// Owns one read-only file descriptor; movable, not copyable.
class InputFile {
 public:
  // Opens path for reading, links followed; never waits for a pipe's writer.
  // Failure: the system's error text.
  [[nodiscard]] static std::expected<InputFile, std::string> open(const std::filesystem::path& path);

  // Opens name inside folder for reading, only when it is a regular file: a
  // link is followed while it stays below folder (folder itself may be a
  // link), and a pipe or device is refused without waiting for it. Failure:
  // the system's error text, or kNotARegularFile.
  [[nodiscard]] static std::expected<InputFile, std::string> open_regular_beneath(const std::filesystem::path& folder,
                                                                                  const std::filesystem::path& name);

  // Takes ownership of an open descriptor (-1 makes a closed file).
  explicit InputFile(int fd) : fd_(fd) {}
  InputFile(InputFile&&) noexcept = default;
  InputFile& operator=(InputFile&&) noexcept = default;

  // Reads up to out.size() bytes; 0 at the end. Failure: the system's error text
  // (reading a folder fails as "Is a directory").
  [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<char> out);

  // Fills out as far as the content goes; fewer bytes only at the end.
  [[nodiscard]] std::expected<std::size_t, std::string> read_full(std::span<char> out);

  // The rest of the content when it holds at most limit bytes, none when it
  // holds more (no more than limit + 1 bytes are read). Failure: the
  // system's error text.
  [[nodiscard]] std::expected<std::optional<std::string>, std::string> read_within(std::uint64_t limit);

  // The size the file system records for the open file, when it can be read.
  [[nodiscard]] std::optional<std::uint64_t> size() const;

 private:
  UniqueFd fd_;
};

// The whole content of the file at path. Failure: the system's error text.
[[nodiscard]] std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace kestravon::fs
