// Internal to backups: what an extraction left in a private work folder, read
// once, so that an apply looks things up in memory instead of asking the
// file system for every selected path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fs/dir_listing.h"

namespace kestravon {

class WorkTree {
 public:
  struct Node {
    std::string rel;  // "/"-separated path below the root; "" for the root
    fs::EntryKind kind = fs::EntryKind::Directory;
    std::uint32_t parent = 0;  // the root is its own parent
    std::uint32_t end = 0;     // a folder's entries are the nodes after it, up to end
  };

  // Reads the tree below root, links never followed. Nodes come depth first,
  // each folder before its entries; node 0 is the root.
  explicit WorkTree(const std::filesystem::path& root);

  [[nodiscard]] const std::vector<Node>& nodes() const { return nodes_; }
  [[nodiscard]] const Node& node(std::uint32_t id) const { return nodes_[id]; }
  // The node at rel, if something is there.
  [[nodiscard]] std::optional<std::uint32_t> find(std::string_view rel) const;

 private:
  std::vector<Node> nodes_;
  std::unordered_map<std::string_view, std::uint32_t> index_;  // views into nodes_[].rel, stable once read
};

}  // namespace kestravon
