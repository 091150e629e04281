// Reading a text file whole only when it is small enough to diff or to carry
// in a reply (kMaxTextBytes).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace kestravon {

// The whole content of the file at path when it holds at most kMaxTextBytes;
// none when it holds more (no more than that is ever read). Failure: the
// system's error text.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_text_within_limit(
    const std::filesystem::path& path);

}  // namespace kestravon
