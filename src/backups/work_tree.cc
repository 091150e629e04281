#include "backups/work_tree.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/fs/tree_walk.h"

namespace kestravon {

WorkTree::WorkTree(const std::filesystem::path& root) {
  nodes_.push_back(Node{});
  std::vector<std::uint32_t> open{0};  // open[d]: the folder at depth d the walk is in
  fs::walk_tree(root, {}, [&](const fs::WalkEntry& entry) {
    const std::uint32_t depth = entry.depth();
    const auto id = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back(Node{std::string(entry.relative()), entry.kind(), open[depth - 1], id + 1, false, {}});
    if (entry.kind() == fs::EntryKind::Directory) {
      open.resize(depth + 1);
      open[depth] = id;
    }
    return true;
  });
  index_nodes();
}

WorkTree::WorkTree(const std::filesystem::path& root, const std::vector<std::string>& rels,
                   const std::vector<std::filesystem::path>& at)
    : WorkTree(root) {
  // Added after every node read from disk, each after its folder: a folder
  // read from disk keeps its entries from disk up to its end, and no folder
  // that holds a kept-apart file can go anywhere whole.
  std::vector<Node> added;
  std::unordered_map<std::string, std::uint32_t> added_folders;
  const auto first_added = static_cast<std::uint32_t>(nodes_.size());
  const auto folder_of = [&](const std::string& rel) -> std::uint32_t {
    const std::size_t slash = rel.rfind('/');
    const std::string_view parent =
        slash == std::string::npos ? std::string_view() : std::string_view(rel).substr(0, slash);
    if (const auto on_disk = index_.find(parent); on_disk != index_.end()) return on_disk->second;
    return added_folders.at(std::string(parent));
  };
  for (std::size_t i = 0; i < rels.size(); ++i) {
    // Its folders first, where the extraction made none.
    for (std::size_t slash = rels[i].find('/'); slash != std::string::npos; slash = rels[i].find('/', slash + 1)) {
      std::string folder = rels[i].substr(0, slash);
      if (index_.contains(folder) || added_folders.contains(folder)) continue;
      const auto id = static_cast<std::uint32_t>(first_added + added.size());
      added.push_back(Node{folder, fs::EntryKind::Directory, folder_of(folder), id + 1, true, {}});
      added_folders.emplace(std::move(folder), id);
    }
    const auto id = static_cast<std::uint32_t>(first_added + added.size());
    added.push_back(Node{rels[i], fs::EntryKind::Regular, folder_of(rels[i]), id + 1, true, at[i]});
  }
  // The index views the nodes' texts: where the nodes move, it is made anew.
  const Node* before = nodes_.data();
  nodes_.insert(nodes_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  nodes_[0].end = static_cast<std::uint32_t>(nodes_.size());
  const std::uint32_t from = nodes_.data() == before ? first_added : 0;
  if (from == 0) index_.clear();
  index_.reserve(nodes_.size());
  for (std::uint32_t id = from; id < nodes_.size(); ++id) index_.emplace(nodes_[id].rel, id);
}

void WorkTree::index_nodes() {
  // Depth first, so a folder's entries run up to the first node outside it.
  for (auto id = static_cast<std::uint32_t>(nodes_.size()); id-- > 1;) {
    Node& parent = nodes_[nodes_[id].parent];
    parent.end = std::max(parent.end, nodes_[id].end);
  }
  nodes_[0].end = static_cast<std::uint32_t>(nodes_.size());
  index_.reserve(nodes_.size());
  for (std::uint32_t id = 0; id < nodes_.size(); ++id) index_.emplace(nodes_[id].rel, id);
}

std::filesystem::path WorkTree::path_of(std::uint32_t id, const std::filesystem::path& root) const {
  const Node& node = nodes_[id];
  if (!node.loose) return root / node.rel;
  return node.kind == fs::EntryKind::Directory ? root : node.loose_at;
}

std::optional<std::uint32_t> WorkTree::find(std::string_view rel) const {
  const auto it = index_.find(rel);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

}  // namespace kestravon
