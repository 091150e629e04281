#include "support/file_tree.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace kestravon::test {

void write_file(const std::filesystem::path& root, std::string_view rel, std::string_view content) {
  const std::filesystem::path path = root / std::filesystem::path(rel);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void make_folder(const std::filesystem::path& root, std::string_view rel) {
  std::error_code ec;
  std::filesystem::create_directories(root / std::filesystem::path(rel), ec);
}

void make_tree(const std::filesystem::path& root, std::initializer_list<std::string_view> entries) {
  for (std::string_view entry : entries) {
    if (entry.ends_with('/')) {
      make_folder(root, entry);
    } else {
      write_file(root, entry);
    }
  }
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kestravon::test
