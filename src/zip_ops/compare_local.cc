#include "zip_ops/compare_local.h"

#include "platform/fs/input_file.h"
#include "platform/fs/path_rules.h"
#include "platform/fs/tree_walk.h"
#include "platform/fs/whole_file.h"
#include "platform/text/lossy_path.h"

namespace kestravon {

void LocalFiles::add_folder(const std::filesystem::path& folder, const std::string& prefix) {
  // Joined by hand: a std::filesystem::path splits itself into components.
  std::string base = folder.native();
  if (!base.empty() && base.back() != '/') base += '/';
  fs::walk_tree(folder, fs::WalkOptions{}, [&](const fs::WalkEntry& entry) {
    // A write in progress (or a dead run's) is no file of the script.
    if (entry.kind() != fs::EntryKind::Regular || fs::is_temporary_name(entry.name())) return true;
    // Only the size is taken now; the content is read only if an archive member
    // of the same key and length needs it.
    std::optional<std::uint64_t> length = entry.size();
    if (!length) return true;
    std::string key = prefix + lossy_path_text(entry.relative());
    to_forward_slashes(key, prefix.size());
    std::string path = base;
    path += entry.relative();
    if (LocalFile* known = find(key)) {
      known->path = std::move(path);  // the key stays in place: index_ views it
      known->length = *length;
      known->access = LocalFile::Access::Unknown;
      return true;
    }
    files_.push_back(LocalFile{std::move(key), std::move(path), *length});
    index_.emplace(files_.back().key, &files_.back());
    return true;
  });
}

bool LocalFile::readable() {
  if (access == Access::Unknown) access = fs::InputFile::open(path) ? Access::Readable : Access::Unreadable;
  return access == Access::Readable;
}

LocalFile* LocalFiles::find(std::string_view key) {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : it->second;
}

}  // namespace kestravon
