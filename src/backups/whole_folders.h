// Internal to backups: which work folders of an archive apply may be moved
// into place whole, in one rename, and the moving. A work folder may go whole
// when every file below it is read by exactly one selected path, at its own
// path, and goes to the same place below one base; nothing else is read
// there, no folder below it is empty, and nothing else is written at or below
// its destination. Moved when its first file comes up and its destination is
// not there yet, it then ends as moving its files one by one would.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backups/placement_steps.h"
#include "backups/work_tree.h"
#include "placement/placement.h"

namespace kestravon {

class WholeFolders {
 public:
  // steps[i] is what selected[i] does; all four outlive this.
  WholeFolders(const PlacementTargets& targets, const Bases& bases, const WorkTree& tree,
               const std::vector<Step>& steps, const std::vector<std::string>& selected);

  // From now on folders may move (else moved() is always false).
  void enable_moves();

  // Moves the outermost folder around work node source that may go whole and
  // whose destination is not there yet; adds one to moved for it. True when
  // source went with it. A folder whose rename fails (across volumes) is never
  // tried again, nor any folder in it.
  bool move_around(std::uint32_t source, const std::filesystem::path& work, Placement& placement, std::size_t& moved);

  // True when work node went with a folder moved whole.
  [[nodiscard]] bool moved(std::uint32_t node) const { return !moved_.empty() && moved_[node]; }

 private:
  // Work folder id's path below its base: less the resource name for a found
  // folder (none when it is that folder itself).
  [[nodiscard]] std::optional<std::string_view> rel_below_base(std::uint32_t id, std::uint32_t mapping) const;

  const Bases& bases_;
  const WorkTree& tree_;
  bool single_;
  std::uint32_t found_;  // mappings below this are found folders
  std::vector<std::uint8_t> movable_;
  std::vector<std::uint8_t> declined_;
  std::vector<std::uint8_t> moved_;
  std::unordered_map<std::uint32_t, std::uint32_t> mapping_of_;
};

}  // namespace kestravon
