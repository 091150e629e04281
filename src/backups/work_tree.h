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
    std::uint32_t end = 0;     // a folder read from disk: its entries from disk are the nodes after it, up to end
    // A file the extraction kept outside the tree (extract_zip_chosen), at
    // loose_at; or a folder that holds only such files, which is nowhere.
    bool loose = false;
    std::filesystem::path loose_at;
  };

  // Reads the tree below root, links never followed. Nodes come depth first,
  // each folder before its entries; node 0 is the root.
  explicit WorkTree(const std::filesystem::path& root);
  // The same, with the loose files rels[i] at at[i] among them, each in the
  // folder its path names; they and the folders made for them come after
  // every node read from disk, each after its folder.
  WorkTree(const std::filesystem::path& root, const std::vector<std::string>& rels,
           const std::vector<std::filesystem::path>& at);

  [[nodiscard]] const std::vector<Node>& nodes() const { return nodes_; }
  [[nodiscard]] const Node& node(std::uint32_t id) const { return nodes_[id]; }
  // The node at rel, if something is there.
  [[nodiscard]] std::optional<std::uint32_t> find(std::string_view rel) const;
  // Where node id lies: below root at its path, or where it was kept; a
  // loose folder is taken to be root, a folder, so that copying it fails as
  // copying any folder does.
  [[nodiscard]] std::filesystem::path path_of(std::uint32_t id, const std::filesystem::path& root) const;

 private:
  void index_nodes();

  std::vector<Node> nodes_;
  std::unordered_map<std::string_view, std::uint32_t> index_;  // views into nodes_[].rel, stable once read
};

}  // namespace kestravon
