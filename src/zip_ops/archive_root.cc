#include "zip_ops/archive_root.h"

#include <string_view>
#include <unordered_set>

#include "platform/fs/path_rules.h"
#include "platform/text/lower_case.h"
#include "zip_ops/archive_paths.h"

namespace kestravon {
namespace {

bool ends_like_manifest(std::string_view lower) {
  return lower.ends_with("fxmanifest.lua") || lower.ends_with("__resource.lua");
}

// A list in order of first appearance, each text once; the set answers
// membership so that long lists stay linear.
class OrderedSet {
 public:
  void add(std::string_view item) {
    if (seen_.emplace(item).second) list_.emplace_back(item);
  }
  [[nodiscard]] bool contains(const std::string& item) const { return seen_.contains(item); }
  [[nodiscard]] const std::vector<std::string>& list() const { return list_; }
  [[nodiscard]] std::vector<std::string> take() { return std::move(list_); }

 private:
  std::vector<std::string> list_;
  std::unordered_set<std::string> seen_;
};

}  // namespace

std::optional<std::string> archive_root_folder(const zip::ZipArchive& archive) {
  OrderedSet tops;           // first segments of the files in folders
  OrderedSet top_resources;  // top folders that directly hold a manifest
  for (std::size_t i = 0; i < archive.member_count(); ++i) {
    const zip::MemberEntry& entry = archive.entry(i);
    if (entry.is_folder) continue;
    const std::string name = normalize_member_name(entry.name);
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos) {
      const std::string lower = to_lower_full(name);
      if (lower == "fxmanifest.lua" || lower == "__resource.lua") return std::nullopt;
      continue;
    }
    const std::string_view top = std::string_view(name).substr(0, slash);
    tops.add(top);
    if (name.find('/', slash + 1) == std::string::npos && ends_like_manifest(to_lower_full(name))) {
      top_resources.add(top);
    }
  }
  if (tops.list().size() == 1) return tops.list().front();
  if (tops.list().empty()) return std::nullopt;

  const std::vector<std::string> folders = find_resource_folders(archive);
  if (folders.size() == 1 && top_resources.contains(folders.front())) return folders.front();
  return std::nullopt;
}

std::vector<std::string> find_resource_folders(const zip::ZipArchive& archive) {
  OrderedSet folders;
  for (std::size_t i = 0; i < archive.member_count(); ++i) {
    const std::string name = normalize_member_name(archive.entry(i).name);
    if (!ends_like_manifest(to_lower_full(name))) continue;
    if (!archive.open_member(i)) continue;
    const std::size_t last = name.rfind('/');
    if (last == std::string::npos) continue;
    const std::size_t before = name.rfind('/', last == 0 ? 0 : last - 1);
    const std::size_t start = (before == std::string::npos || before == last) ? 0 : before + 1;
    const std::string segment = name.substr(start, last - start);
    // "pack/./fxmanifest.lua" names no resource: "." would be the category folder itself.
    if (segment.starts_with("[") || !is_plain_component(segment)) continue;
    folders.add(segment);
  }
  return folders.take();
}

}  // namespace kestravon
