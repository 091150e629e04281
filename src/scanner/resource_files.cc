#include "scanner/resource_files.h"

#include <algorithm>
#include <cstring>

#include "platform/fs/tree_walk.h"
#include "platform/text/lossy_path.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"

namespace kestravon {

namespace {

constexpr std::uint32_t kMaxDepth = 5;
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uint64_t kMinProtectedLength = 10;
constexpr std::uint64_t kZeroByteWindow = 100;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The extension is what follows the name's last "."; a name whose only "." leads has none.
bool has_lua_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  return ext.size() == 3 && (ext[0] | 0x20) == 'l' && (ext[1] | 0x20) == 'u' && (ext[2] | 0x20) == 'a';
}

// How many bytes at the end of data start a UTF-8 sequence that is not complete yet.
std::size_t incomplete_tail(const char* data, std::size_t size) {
  for (std::size_t k = 1; k <= 3 && k <= size; ++k) {
    auto byte = static_cast<unsigned char>(data[size - k]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation: look further back
    std::size_t need = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return need > k ? k : 0;
  }
  return 0;
}

// The protected-content test over a stream of chunks. The caller writes each
// chunk at buffer()+carry(), so a sequence cut by a chunk boundary is checked whole.
class ProtectedTest {
 public:
  explicit ProtectedTest(std::span<char> buffer) : buffer_(buffer) {}

  [[nodiscard]] std::span<char> space() const { return buffer_.subspan(carry_); }

  // Takes the n bytes just written into space(); answers true once the file is
  // known to be protected whatever follows.
  bool take(std::size_t n) {
    const char* fresh = buffer_.data() + carry_;
    if (length_ < kZeroByteWindow) {
      std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(n, kZeroByteWindow - length_));
      if (std::memchr(fresh, 0, window) != nullptr) marked_ = true;
    }
    for (std::size_t i = 0; head_size_ < 3 && i < n; ++i) head_[head_size_++] = fresh[i];
    length_ += n;
    if (valid_ && !marked_) {
      std::size_t available = carry_ + n;
      std::size_t cut = available - incomplete_tail(buffer_.data(), available);
      if (!is_valid_utf8(std::string_view(buffer_.data(), cut))) {
        valid_ = false;
        carry_ = 0;
      } else {
        std::memmove(buffer_.data(), buffer_.data() + cut, available - cut);
        carry_ = available - cut;
      }
    } else {
      carry_ = 0;
    }
    return length_ >= kMinProtectedLength && (marked_ || !valid_);
  }

  // The verdict once the content has ended.
  [[nodiscard]] bool finish() const {
    bool cfx = head_size_ == 3 && std::memcmp(head_, "CFX", 3) == 0;
    bool invalid = !valid_ || carry_ != 0;  // a sequence cut by the end is invalid
    return length_ >= kMinProtectedLength && (marked_ || invalid || cfx);
  }

 private:
  std::span<char> buffer_;
  std::size_t carry_ = 0;
  std::uint64_t length_ = 0;
  bool marked_ = false;
  bool valid_ = true;
  char head_[3] = {};
  std::size_t head_size_ = 0;
};

// Reads the file until its verdict is settled; a read failure means not protected.
bool lua_file_is_protected(fs::InputFile& file, std::span<char> buffer) {
  ProtectedTest test(buffer);
  for (;;) {
    auto n = file.read(test.space());
    if (!n) return false;
    if (*n == 0) return test.finish();
    if (test.take(*n)) return true;
  }
}

}  // namespace

bool is_scanned_config_path(std::string_view low) {
  if (contains(low, "config")) return true;
  if (low.ends_with("shared.lua") || low.ends_with("settings.lua") || low.ends_with("locales.lua")) return true;
  return low.ends_with(".json") && !contains(low, "package") && !contains(low, "node_modules");
}

bool is_protected_lua_content(std::string_view content) {
  std::vector<char> buffer(kChunk);
  ProtectedTest test(buffer);
  while (!content.empty()) {
    std::span<char> space = test.space();
    std::size_t n = std::min(space.size(), content.size());
    std::memcpy(space.data(), content.data(), n);
    content.remove_prefix(n);
    if (test.take(n)) return true;
  }
  return test.finish();
}

ResourceFiles classify_resource_files(const std::filesystem::path& folder) {
  ResourceFiles files;
  std::vector<char> buffer(kChunk);
  fs::walk_tree(folder, fs::WalkOptions{.max_depth = kMaxDepth}, [&](const fs::WalkEntry& entry) {
    if (entry.kind() != fs::EntryKind::Regular) return true;
    std::string rel = lossy_path_text(entry.relative());
    std::replace(rel.begin(), rel.end(), '\\', '/');
    const std::string low = to_lower_full(rel);
    ++files.file_count;
    if (is_scanned_config_path(low)) files.config_files.push_back(rel);
    if (low.ends_with(".sql")) files.sql_files.push_back(rel);
    if (has_lua_extension(entry.name())) {
      if (auto file = entry.open(); file && lua_file_is_protected(*file, buffer)) {
        files.protected_files.push_back(std::move(rel));
      }
    }
    return true;
  });
  return files;
}

}  // namespace kestravon
