/*
 * Finds the folder that wraps an archive's files and the folders that hold manifests.
 * archive_root_folder first tries the single top segment shared by the files in folders. Failing
 * that, it calls find_resource_folders and keeps the result only when there is exactly one folder,
 * that folder is at the top, and a manifest lies directly in it. reread_resource_folders runs the
 * same search on whatever archive is at a path now.
 */
#include "zip_ops/archive_root.h"

#include <string_view>
#include <unordered_set>

#include "platform/fs/path_rules.h"
#include "platform/text/lower_case.h"
#include "platform/text/text_hash.h"
#include "zip_ops/archive_paths.h"
#include "zip_ops/open_archive.h"

namespace kestravon {
namespace {

// Whether the name, lower-cased, ends like a manifest. Replacing "\" by "/"
// changes nothing here, so raw names can be tested.
bool ends_like_manifest(std::string_view name) {
  // A suffix test, so "myfxmanifest.lua" and "x/fxmanifest.lua" also match, while is_manifest_name
  // needs the whole name.
  return lower_case_ends_with(name, "fxmanifest.lua") || lower_case_ends_with(name, "__resource.lua");
}

bool is_manifest_name(std::string_view name) {
  return lower_case_equals(name, "fxmanifest.lua") || lower_case_equals(name, "__resource.lua");
}

// A list in order of first appearance, each text once; the set answers
// membership so that long lists stay linear.
class OrderedSet {
 public:
  void add(std::string_view item) {
    if (seen_.contains(item)) return;
    seen_.emplace(item);
    list_.emplace_back(item);
  }
  [[nodiscard]] bool contains(std::string_view item) const { return seen_.contains(item); }
  [[nodiscard]] const std::vector<std::string>& list() const { return list_; }
  [[nodiscard]] std::vector<std::string> take() { return std::move(list_); }

 private:
  std::vector<std::string> list_;
  TextSet seen_;
};

}  // namespace

std::optional<std::string> archive_root_folder(const zip::ZipArchive& archive) {
  OrderedSet tops;           // first segments of the files in folders
  OrderedSet top_resources;  // top folders that directly hold a manifest
  std::string buffer;
  for (std::size_t i = 0; i < archive.member_count(); ++i) {
    const zip::MemberEntry& entry = archive.entry(i);
    if (entry.is_folder) continue;
    const std::string_view name = normalized_member_name(entry.name, buffer);
    const std::size_t slash = name.find('/');
    if (slash == std::string_view::npos) {
      // A manifest at the top makes the archive's top the resource, so no root applies, whatever
      // the other members are.
      if (is_manifest_name(name)) return std::nullopt;
      continue;
    }
    const std::string_view top = name.substr(0, slash);
    tops.add(top);
    // Only names with exactly one "/", such as "myres/fxmanifest.lua", mark their top folder as
    // directly holding a manifest.
    if (name.find('/', slash + 1) == std::string_view::npos && ends_like_manifest(name)) top_resources.add(top);
  }
  // One top for every file in a folder: "pack/a.lua" and "pack/b/c.lua" give "pack", and top-level
  // files without a manifest never reach tops.
  if (tops.list().size() == 1) return tops.list().front();
  if (tops.list().empty()) return std::nullopt;

  const std::vector<std::string> folders = find_resource_folders(archive);
  // With "myres/fxmanifest.lua" and "docs/readme.txt", folders is {"myres"} and myres is a top
  // resource, so the root is "myres". With "pack/myres/fxmanifest.lua" instead, the result is
  // none.
  if (folders.size() == 1 && top_resources.contains(folders.front())) return folders.front();
  return std::nullopt;
}

std::vector<std::string> find_resource_folders(const zip::ZipArchive& archive) {
  OrderedSet folders;
  for (std::size_t i = 0; i < archive.member_count(); ++i) {
    if (!ends_like_manifest(archive.entry(i).name)) continue;
    if (!archive.open_member(i)) continue;
    const std::string name = normalize_member_name(archive.entry(i).name);
    const std::size_t last = name.rfind('/');
    if (last == std::string::npos) continue;
    // Finds the "/" before the last one. For "a/b/fxmanifest.lua", last is 3, before is 1 and the
    // segment is "b". For "b/fxmanifest.lua", before is npos, so start is 0.
    const std::size_t before = name.rfind('/', last == 0 ? 0 : last - 1);
    const std::size_t start = (before == std::string::npos || before == last) ? 0 : before + 1;
    const std::string segment = name.substr(start, last - start);
    // "pack/./fxmanifest.lua" names no resource: "." would be the category folder itself.
    if (segment.starts_with("[") || !is_plain_component(segment)) continue;
    folders.add(segment);
  }
  return folders.take();
}

std::expected<std::vector<std::string>, std::string> reread_resource_folders(const std::filesystem::path& path,
                                                                             const zip::ZipArchive& first) {
  const ZipOpenWords words{.cannot_open = "Cannot reopen ZIP for resource detection"};
  auto file = zip::ArchiveFile::open(path);
  if (!file) return std::unexpected(zip_open_message({zip::OpenError::Stage::OpenFile, file.error()}, words));
  // With the same identity, the open archive already describes this file and its directory is
  // reused. Otherwise the file now at path is read afresh.
  if (file->identity() == first.file().identity()) return find_resource_folders(first);
  auto again = zip::ZipArchive::read(std::move(*file));
  if (!again) return std::unexpected(zip_open_message({zip::OpenError::Stage::ReadDirectory, again.error()}, words));
  return find_resource_folders(*again);
}

}  // namespace kestravon
