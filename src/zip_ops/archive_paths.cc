#include "zip_ops/archive_paths.h"

#include <algorithm>

namespace kestravon {

std::string normalize_member_name(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::optional<std::string> zip_root_folder(const zip::ZipArchive& archive) {
  if (archive.member_count() == 0) return std::nullopt;
  auto first = archive.open_member(0);
  if (!first) return std::nullopt;
  const std::string name = normalize_member_name(first->name());
  const std::size_t slash = name.find('/');
  if (slash == std::string::npos) return std::nullopt;
  return name.substr(0, slash);
}

std::string strip_category_prefix(std::string_view path) {
  for (;;) {
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos || slash == 0) break;
    const std::string_view segment = path.substr(0, slash);
    if (segment.size() < 2 || segment.front() != '[' || segment.back() != ']') break;
    path.remove_prefix(slash + 1);
  }
  return std::string(path);
}

std::string_view strip_root(std::string_view name, const std::optional<std::string>& root) {
  if (root && name.size() > root->size() && name.starts_with(*root) && name[root->size()] == '/')
    name.remove_prefix(root->size() + 1);
  return name;
}

bool is_plain_relative_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
  // A drive letter ("C:", "C:x") makes the path absolute or drive-relative on Windows.
  if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace kestravon
