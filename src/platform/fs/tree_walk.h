// Recursive walks over a folder tree, shared by the scanner, the comparison, the
// backup store and the conflict scan.
//
// Rules common to every walk:
// - The root is entered even when it is a link to a folder; links below it are
//   never followed: a link is visited as a Symlink entry and not entered.
// - Within a folder, entries come in the order the platform lists them, depth
//   first: a folder's contents come right after the folder (or right before it
//   when contents_first is set), before its next sibling.
// - A folder that cannot be listed is visited but yields no entries; an entry
//   whose kind cannot be read is passed over. Nothing fails.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/dir_listing.h"
#include "platform/fs/input_file.h"

namespace kestravon::fs {

struct WalkOptions {
  // The deepest level visited. The root is depth 0 and its own entries depth 1;
  // a folder at max_depth is visited but not entered. None: no limit.
  std::optional<std::uint32_t> max_depth = std::nullopt;
  // Visit the root itself first (last when contents_first), at depth 0.
  bool include_root = false;
  // Visit each folder after its contents instead of before.
  bool contents_first = false;
};

// One visited entry. Valid only during the visit call that receives it.
class WalkEntry {
 public:
  // The full path: the root joined with relative().
  [[nodiscard]] std::filesystem::path path() const;
  // Native bytes of the path below the root, joined with the native separator;
  // empty for the root itself.
  [[nodiscard]] std::string_view relative() const { return relative_; }
  // The entry's own name, native bytes.
  [[nodiscard]] std::string_view name() const { return name_; }
  // What the entry is, links not followed (the root counts as a Directory).
  [[nodiscard]] EntryKind kind() const { return kind_; }
  [[nodiscard]] std::uint32_t depth() const { return depth_; }

  // Opens the entry for reading without resolving the whole path again.
  // Failure: the system's error text.
  [[nodiscard]] std::expected<InputFile, std::string> open() const;
  // The entry's size as its own metadata records it (a link's own size), when
  // it can be read.
  [[nodiscard]] std::optional<std::uint64_t> size() const;

 private:
  friend class TreeWalker;
  WalkEntry(std::string_view root, std::string_view relative, std::string_view name, EntryKind kind,
            std::uint32_t depth, int parent_fd)
      : root_(root), relative_(relative), name_(name), kind_(kind), depth_(depth), parent_fd_(parent_fd) {}

  std::string_view root_;      // owned by the walk
  std::string_view relative_;  // owned by the walk
  std::string_view name_;      // owned by the walk
  EntryKind kind_;
  std::uint32_t depth_;
  int parent_fd_;  // the open parent folder, or -1 to go by the full path
};

// Walks the tree below root by the rules above and calls visit for each entry.
// visit answers false to end the walk at once; walk_tree then answers false.
// A root that cannot be listed yields nothing, not even itself.
bool walk_tree(const std::filesystem::path& root, const WalkOptions& options,
               const std::function<bool(const WalkEntry&)>& visit);

}  // namespace kestravon::fs
