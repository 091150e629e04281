// Copying one file's content into a tree of this run's own (the backup
// store, a restore's staging folder), never through a link on either side.
// An installed file is replaced through whole_file.h instead.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace kestravon {

// Copies the regular file at from to to, replacing a file there (its
// permissions become those of from) or a link there (the link is removed, its
// target untouched). from itself must not be a link, and anything but a
// regular file is refused. Answers the number of bytes copied. Failure: the
// system's error text.
[[nodiscard]] std::expected<std::uint64_t, std::string> copy_regular_file(const std::filesystem::path& from,
                                                                          const std::filesystem::path& to);

}  // namespace kestravon
