// The installed side of an archive comparison: every installed file of the
// matched script folders, by the key that archive paths are looked up with.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestravon {

struct LocalFile {
  enum class Access : std::uint8_t { Unknown, Readable, Unreadable };

  std::string key;           // prefix + path relative to its folder, "/"-separated text
  std::string path;          // where the file lies, native bytes
  std::uint64_t length = 0;  // its size when it was listed
  Access access = Access::Unknown;
  bool matched = false;  // some compared archive member has this key

  // A file that cannot be read counts as not installed. Readability is learnt
  // when the file is first opened, so in the common case it is opened once.
  [[nodiscard]] bool readable();
};

// Only keys, paths and lengths are held; contents are read when compared.
class LocalFiles {
 public:
  // Adds every regular file below folder (no depth limit, links neither followed
  // nor counted, unreadable entries passed over) under prefix + its relative path.
  // A later file with the same key replaces the earlier one.
  void add_folder(const std::filesystem::path& folder, const std::string& prefix);

  // The file listed under key, or null (whether or not it is readable).
  [[nodiscard]] LocalFile* find(std::string_view key);

  // Every listed file, in the order the walks met them.
  [[nodiscard]] std::deque<LocalFile>& files() { return files_; }

 private:
  std::deque<LocalFile> files_;  // a deque keeps the keys that index_ views in place
  std::unordered_map<std::string_view, LocalFile*> index_;
};

}  // namespace kestravon
