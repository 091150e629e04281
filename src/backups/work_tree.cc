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
  if (rels.empty()) return;
  // Gathered as a tree of names, then laid out depth first once more.
  struct Draft {
    std::string name;
    Node node;
    std::vector<std::uint32_t> entries;
  };
  std::vector<Draft> drafts(1);
  std::unordered_map<std::string, std::uint32_t> draft_at{{std::string(), 0}};
  const auto add = [&](const std::string& rel, Node node) {
    const std::size_t slash = rel.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : rel.substr(0, slash);
    const auto id = static_cast<std::uint32_t>(drafts.size());
    drafts.push_back({slash == std::string::npos ? rel : rel.substr(slash + 1), std::move(node), {}});
    drafts[draft_at.at(parent)].entries.push_back(id);
    draft_at.emplace(rel, id);
  };
  for (std::size_t id = 1; id < nodes_.size(); ++id) add(nodes_[id].rel, Node{{}, nodes_[id].kind, 0, 0, false, {}});
  for (std::size_t i = 0; i < rels.size(); ++i) {
    // Its folders first, where the extraction made none.
    for (std::size_t slash = rels[i].find('/'); slash != std::string::npos; slash = rels[i].find('/', slash + 1)) {
      const std::string folder = rels[i].substr(0, slash);
      if (!draft_at.contains(folder)) add(folder, Node{{}, fs::EntryKind::Directory, 0, 0, true, {}});
    }
    add(rels[i], Node{{}, fs::EntryKind::Regular, 0, 0, true, at[i]});
  }
  nodes_.clear();
  nodes_.push_back(Node{});
  struct Open {
    std::uint32_t draft;
    std::uint32_t node;
    std::size_t next = 0;
  };
  std::vector<Open> stack{{0, 0}};
  while (!stack.empty()) {
    Open& top = stack.back();
    const Draft& folder = drafts[top.draft];
    if (top.next == folder.entries.size()) {
      stack.pop_back();
      continue;
    }
    const std::uint32_t draft = folder.entries[top.next++];
    Node node = drafts[draft].node;
    node.parent = top.node;
    node.rel = top.node == 0 ? drafts[draft].name : nodes_[top.node].rel + "/" + drafts[draft].name;
    const auto id = static_cast<std::uint32_t>(nodes_.size());
    node.end = id + 1;
    nodes_.push_back(std::move(node));
    if (nodes_[id].kind == fs::EntryKind::Directory) stack.push_back({draft, id});
  }
  index_.clear();
  index_nodes();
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
