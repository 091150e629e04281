#include "conflicts/bounded_read.h"

#include <algorithm>
#include <span>

#include "lib/text_limits.h"
#include "platform/fs/input_file.h"

namespace kestravon {

std::expected<std::optional<std::string>, std::string> read_text_within_limit(const std::filesystem::path& path) {
  auto file = fs::InputFile::open(path);
  if (!file) return std::unexpected(std::move(file.error()));
  const std::optional<std::uint64_t> size = file->size();
  if (size && *size > kMaxTextBytes) return std::nullopt;
  // The recorded size is only a hint (the file may grow while it is read):
  // read until the end or one byte past the limit. The room is not zeroed
  // first, since the read fills it.
  const auto uninitialised = [](char*, std::size_t n) { return n; };
  std::string content;
  content.resize_and_overwrite(static_cast<std::size_t>(size.value_or(0)) + 1, uninitialised);
  std::size_t have = 0;
  for (;;) {
    auto n = file->read_full(std::span<char>(content.data() + have, content.size() - have));
    if (!n) return std::unexpected(std::move(n.error()));
    have += *n;
    if (have > kMaxTextBytes) return std::nullopt;
    if (have < content.size()) break;
    content.resize_and_overwrite(
        static_cast<std::size_t>(std::min<std::uint64_t>(content.size() * 2, kMaxTextBytes + 1)), uninitialised);
  }
  content.resize(have);
  return content;
}

}  // namespace kestravon
