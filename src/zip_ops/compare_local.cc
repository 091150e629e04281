#include "zip_ops/compare_local.h"

#include <algorithm>

#include "platform/fs/tree_walk.h"
#include "platform/text/lossy_path.h"

namespace kestravon {

void LocalFiles::add_folder(const std::filesystem::path& folder, const std::string& prefix) {
  fs::walk_tree(folder, fs::WalkOptions{}, [&](const fs::WalkEntry& entry) {
    if (entry.kind() != fs::EntryKind::Regular) return true;
    // Opening proves the file readable; its content is read only if an archive
    // member of the same key and length needs it.
    auto file = entry.open();
    if (!file) return true;
    std::string key = prefix + lossy_path_text(entry.relative());
    std::replace(key.begin() + static_cast<std::ptrdiff_t>(prefix.size()), key.end(), '\\', '/');
    const std::uint64_t length = file->size().value_or(0);
    if (LocalFile* known = find(key)) {
      known->path = entry.path();
      known->length = length;
      return true;
    }
    files_.push_back(LocalFile{std::move(key), entry.path(), length, false});
    index_.emplace(files_.back().key, &files_.back());
    return true;
  });
}

LocalFile* LocalFiles::find(std::string_view key) {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : it->second;
}

}  // namespace kestravon
