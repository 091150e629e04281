// Internal to backups: what each selected path of an archive apply does,
// worked out from the work folder's listing before anything is written, and
// the path texts the placement joins.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backups/alien_placement.h"
#include "backups/work_tree.h"

namespace kestravon {

inline constexpr std::uint32_t kNoNode = std::numeric_limits<std::uint32_t>::max();

// base joined with the relative path rel, as text.
[[nodiscard]] std::string join_path_text(std::string_view base, std::string_view rel);

// True when path is folder or lies below it (as text).
[[nodiscard]] bool path_text_within(std::string_view path, std::string_view folder);

// The folder that path lies in, as text.
[[nodiscard]] std::string parent_path_text(const std::string& path);

// The folders that selected paths are joined to: the found folders by their
// position in the folder map, then the new-folder parent. A path's base is
// one of these, named by its index (its mapping).
class Bases {
 public:
  explicit Bases(const PlacementTargets& targets) {
    for (const auto& entry : targets.folders.entries()) add(entry.second);
    if (targets.new_folder_parent) add(targets.new_folder_parent->native());
  }
  [[nodiscard]] std::uint32_t count() const { return static_cast<std::uint32_t>(texts_.size()); }
  [[nodiscard]] const std::string& operator[](std::uint32_t mapping) const { return texts_[mapping]; }

 private:
  void add(std::string text) {
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    texts_.push_back(std::move(text));
  }
  std::vector<std::string> texts_;
};

enum class StepKind : std::uint8_t {
  Unclean,   // skipped: the path could leave its folder
  Ignored,   // multi mode, no "/": counts nowhere
  NoParent,  // skipped: a new resource and nowhere to create it
  Unbacked,  // skipped: a folder that was there already and is not backed up
  Merged,    // the merged text is written
  Copy,      // the extracted file (if any) is put in place
};

// What one selected path does, worked out before anything is written.
struct Step {
  StepKind kind = StepKind::Unclean;
  std::uint32_t mapping = 0;          // Merged, Copy: the base
  std::uint32_t rel_at = 0;           // Merged, Copy: the path below the base begins here
  const std::string* text = nullptr;  // Merged
  std::uint32_t source = kNoNode;     // Copy: the work node read, kNoNode for nothing there
  bool direct = false;                // Copy: read at the selected path itself
};

// Plans the selected paths in order and remembers, for each file of the work
// folder, the last selected path that may read it.
class Planner {
 public:
  Planner(const PlacementTargets& targets, const WorkTree& tree, const std::map<std::string, std::string>& merged);

  // What selected path s, the i-th, does.
  [[nodiscard]] Step plan(std::size_t i, const std::string& s);

  // Whether step i may move the file at node: no later selected path may read it.
  [[nodiscard]] bool last_read(std::uint32_t node, std::size_t i) const { return last_read_[node] == i; }

 private:
  const PlacementTargets& targets_;
  const WorkTree& tree_;
  const std::map<std::string, std::string>& merged_;
  bool look_below_wanted_ = false;
  std::vector<std::size_t> last_read_;  // per work node: the last step that may read it
};

}  // namespace kestravon
