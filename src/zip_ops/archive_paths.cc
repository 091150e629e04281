/*
 * Derives the member paths that every archive operation shares. The root folder comes from member
 * 0. A member's path has its backslashes made forward slashes, then the root removed, then its
 * leading category folders removed, and archive_path applies those steps in that order.
 */
#include "zip_ops/archive_paths.h"

#include "platform/fs/path_rules.h"

namespace kestravon {

std::optional<std::string> zip_root_folder(const zip::ZipArchive& archive) {
  if (archive.member_count() == 0) return std::nullopt;
  auto first = archive.open_member(0);
  if (!first) return std::nullopt;
  const std::string name = normalize_member_name(first->name());
  const std::size_t slash = name.find('/');
  if (slash == std::string::npos) return std::nullopt;
  return name.substr(0, slash);
}

std::string strip_category_prefix(std::string_view path) { return std::string(category_prefix_stripped(path)); }

std::string_view category_prefix_stripped(std::string_view path) {
  for (;;) {
    const std::size_t slash = path.find('/');
    // A leading "/" gives an empty first segment, so stripping stops at once.
    if (slash == std::string_view::npos || slash == 0) break;
    const std::string_view segment = path.substr(0, slash);
    if (segment.size() < 2 || segment.front() != '[' || segment.back() != ']') break;
    // Loops so nested categories go too: "[a]/[b]/x" loses "[a]/" and then "[b]/". A bare "[a]"
    // has no "/" and stays.
    path.remove_prefix(slash + 1);
  }
  return path;
}

std::string_view strip_root(std::string_view name, const std::optional<std::string>& root) {
  // A "/" must follow the root, so root "pack" leaves both "packs/x" and "pack" whole.
  if (root && name.size() > root->size() && name.starts_with(*root) && name[root->size()] == '/')
    name.remove_prefix(root->size() + 1);
  return name;
}

std::string_view archive_path(std::string_view name, const std::optional<std::string>& root, std::string& buffer) {
  return category_prefix_stripped(strip_root(normalized_member_name(name, buffer), root));
}

}  // namespace kestravon
