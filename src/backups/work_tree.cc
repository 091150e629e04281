#include "backups/work_tree.h"

#include <algorithm>

#include "platform/fs/tree_walk.h"

namespace kestravon {

WorkTree::WorkTree(const std::filesystem::path& root) {
  nodes_.push_back(Node{});
  std::vector<std::uint32_t> open{0};  // open[d]: the folder at depth d the walk is in
  fs::walk_tree(root, {}, [&](const fs::WalkEntry& entry) {
    const std::uint32_t depth = entry.depth();
    const auto id = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(Node{std::string(entry.relative()), entry.kind(), open[depth - 1], id + 1});
    if (entry.kind() == fs::EntryKind::Directory) {
      open.resize(depth + 1);
      open[depth] = id;
    }
    return true;
  });
  // Depth first, so a folder's entries run up to the first node outside it.
  for (auto id = static_cast<std::uint32_t>(nodes_.size()); id-- > 1;) {
    Node& parent = nodes_[nodes_[id].parent];
    parent.end = std::max(parent.end, nodes_[id].end);
  }
  nodes_[0].end = static_cast<std::uint32_t>(nodes_.size());
  index_.reserve(nodes_.size());
  for (std::uint32_t id = 0; id < nodes_.size(); ++id) index_.emplace(nodes_[id].rel, id);
}

std::optional<std::uint32_t> WorkTree::find(std::string_view rel) const {
  const auto it = index_.find(rel);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

}  // namespace kestravon
