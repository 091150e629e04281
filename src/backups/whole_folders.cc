/*
 * Decides once, when an apply starts, which work folders can be renamed into their destination as
 * a unit, then does those renames when asked. The constructor counts how the steps read each work
 * node. It folds those counts up the depth-first tree from the last node to the first, and uses
 * Writes to check that no other selected path lands at or below a candidate's destination.
 * move_around then tries a file's enclosing folders from the outermost inward. It records moved
 * nodes and declined folders so that later calls skip them. enable_moves must come first, since it
 * sizes the moved flags that move_around writes.
 */
#include "backups/whole_folders.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/fs/file_ops.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

// kUnset marks a node whose files no direct copy has yet given a base; kMixed marks one whose
// files go to more than one base, so only values below kMixed name a single base.
constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kMixed = kUnset - 1;

// Where the writes of the selection land, to tell whether anything but a
// folder's own files lands in a given destination folder.
class Writes {
 public:
  // Only merged steps and copies with a source write anything. Each keeps the tail of its selected
  // path from rel_at on, as views, so selected must outlive this object.
  Writes(const Bases& bases, const std::vector<Step>& steps, const std::vector<std::string>& selected)
      : bases_(bases), rels_(bases.count()), full_(bases.count()) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      if (step.kind == StepKind::Merged || (step.kind == StepKind::Copy && step.source != kNoNode))
        rels_[step.mapping].push_back(std::string_view(selected[i]).substr(step.rel_at));
    }
    for (auto& rels : rels_) std::sort(rels.begin(), rels.end());
  }

  // Writes at rel below base mapping, or inside it.
  std::size_t at_or_below(std::uint32_t mapping, std::string_view rel) {
    std::size_t n = count(rels_[mapping], rel);
    const std::string folder = join_path_text(bases_[mapping], rel);
    for (std::uint32_t other = 0; other < bases_.count(); ++other) {
      if (other == mapping || rels_[other].empty()) continue;
      // Found folders can lie inside one another or the new-folder parent.
      if (!path_text_within(folder, bases_[other]) && !path_text_within(bases_[other], folder)) continue;
      // Compared as full joined paths, because the other mapping's relative paths are relative to
      // a different base.
      n += count(full(other), folder);
    }
    return n;
  }

 private:
  template <typename Sorted>
  static std::size_t count(const Sorted& sorted, std::string_view at) {
    // In sorted order every path strictly below at lies between at + '/' and at + '0', the
    // character after '/'. For at "a" and sorted "a", "a-x", "a/b", "a/c", "ab", the exact match
    // counts 1 and the range holds "a/b" and "a/c", giving 3; "a-x" sorts before "a/" and "ab"
    // after "a0".
    const std::string below = std::string(at) + '/';
    const std::string past = std::string(at) + static_cast<char>('/' + 1);
    const auto same = std::equal_range(sorted.begin(), sorted.end(), at);
    const auto from = std::lower_bound(sorted.begin(), sorted.end(), std::string_view(below));
    const auto to = std::lower_bound(from, sorted.end(), std::string_view(past));
    return static_cast<std::size_t>((same.second - same.first) + (to - from));
  }

  // Built on first use and kept, since only mappings whose base overlaps a candidate folder ever
  // need it.
  const std::vector<std::string>& full(std::uint32_t mapping) {
    if (!full_[mapping]) {
      std::vector<std::string> paths;
      for (const std::string_view rel : rels_[mapping]) paths.push_back(join_path_text(bases_[mapping], rel));
      std::sort(paths.begin(), paths.end());
      full_[mapping] = std::move(paths);
    }
    return *full_[mapping];
  }

  const Bases& bases_;
  std::vector<std::vector<std::string_view>> rels_;            // views into the selection, per mapping, sorted
  std::vector<std::optional<std::vector<std::string>>> full_;  // the same joined to the base, made when needed
};

}  // namespace

WholeFolders::WholeFolders(const PlacementTargets& targets, const Bases& bases, const WorkTree& tree,
                           const std::vector<Step>& steps, const std::vector<std::string>& selected)
    : bases_(bases),
      tree_(tree),
      single_(targets.single),
      found_(static_cast<std::uint32_t>(targets.folders.entries().size())),
      movable_(tree.nodes().size(), 0) {
  Writes writes(bases, steps, selected);
  const std::size_t n = tree.nodes().size();
  // reads counts every copy step that reads a node, and direct_reads counts those that read it at
  // its own path. mapping keeps the base of a node's direct read, the last one where there are
  // several.
  std::vector<std::uint32_t> reads(n, 0), direct_reads(n, 0);
  std::vector<std::uint32_t> mapping(n, kUnset);
  for (const Step& step : steps) {
    if (step.kind != StepKind::Copy || step.source == kNoNode) continue;
    ++reads[step.source];
    if (step.direct) {
      ++direct_reads[step.source];
      mapping[step.source] = step.mapping;
    }
  }
  // Depth first: a node's entries follow it, so going backwards each folder
  // is reached after everything in it.
  std::vector<std::uint32_t> files(n, 0);
  // Starts true so that a folder's flag ends as the AND of its entries' flags. The loop stops
  // before node 0, the root, which is never a candidate.
  std::vector<std::uint8_t> fits(n, 1);
  for (auto id = static_cast<std::uint32_t>(n); id-- > 1;) {
    const WorkTree::Node& node = tree.node(id);
    if (node.kind == fs::EntryKind::Regular) {
      files[id] = 1;
      // A file kept apart is not in the folder: the folder cannot take it along.
      fits[id] = reads[id] == 1 && direct_reads[id] == 1 && !node.loose;
    } else if (node.kind == fs::EntryKind::Directory) {
      // An empty subfolder has no files, so it fails here and, through the AND into its parent,
      // spoils every folder around it.
      fits[id] = fits[id] && !node.loose && reads[id] == 0 && files[id] > 0 && mapping[id] < kMixed;
      if (fits[id]) {
        const std::optional<std::string_view> rel = rel_below_base(id, mapping[id]);
        // For a folder of two files, each copied directly to base 2, at_or_below must answer
        // exactly 2; any further write at or below the destination makes the folder not movable.
        movable_[id] = rel && writes.at_or_below(mapping[id], *rel) == files[id];
        if (movable_[id]) mapping_of_.emplace(id, mapping[id]);
      }
    } else {
      // A link or special entry makes every folder around it ineligible, through the AND into its
      // parent.
      fits[id] = 0;
    }
    const std::uint32_t parent = node.parent;
    files[parent] += files[id];
    fits[parent] = fits[parent] && fits[id];
    // Merges the base upward: an unset parent takes its entry's base, and a differing one turns it
    // to kMixed.
    if (mapping[parent] == kUnset) {
      mapping[parent] = mapping[id];
    } else if (mapping[id] != kUnset && mapping[id] != mapping[parent]) {
      mapping[parent] = kMixed;
    }
  }
  declined_.assign(n, 0);
}

void WholeFolders::enable_moves() { moved_.assign(tree_.nodes().size(), 0); }

bool WholeFolders::move_around(std::uint32_t source, const stdfs::path& work, Placement& placement,
                               std::size_t& moved) {
  std::vector<std::uint32_t> around;
  // Collects the ancestors from the parent up to, but not including, the root; they are walked in
  // reverse below, so the outermost folder is tried first.
  for (std::uint32_t id = tree_.node(source).parent; id != 0; id = tree_.node(id).parent) around.push_back(id);
  for (auto it = around.rbegin(); it != around.rend(); ++it) {
    const std::uint32_t id = *it;
    if (!movable_[id] || declined_[id]) continue;
    const std::uint32_t mapping = mapping_of_.at(id);
    const std::string to = join_path_text(bases_[mapping], *rel_below_base(id, mapping));
    // A folder there already takes the files one by one, beside its own.
    const auto there = fs::entry_kind(to);
    // If anything is already at the destination, or an error other than not-found leaves that
    // unknown, this folder is declined for good and an inner one is tried instead.
    if (there || there.error() != std::errc::no_such_file_or_directory) {
      declined_[id] = 1;
      continue;
    }
    const WorkTree::Node& folder = tree_.node(id);
    // The three steps stop at the first one that returns an error.
    if (placement.make_folders(parent_path_text(to)) || fs::give_to_owner_of(parent_path_text(to), work / folder.rel) ||
        fs::rename_no_replace(work / folder.rel, to)) {
      // Across volumes, say: every file of it then goes on its own.
      std::fill(declined_.begin() + id, declined_.begin() + folder.end, 1);
      // After a failed rename no inner folder is tried, since they are all declined; source then
      // goes on its own.
      return false;
    }
    placement.batch().gained_name(parent_path_text(to));
    // Every node in the folder's range now lies at its destination. Each folder's new path, its
    // rel with the work prefix replaced by to, is reported to placement.
    for (std::uint32_t in = id; in < folder.end; ++in) {
      moved_[in] = 1;
      if (tree_.node(in).kind == fs::EntryKind::Directory)
        placement.moved_in(to + tree_.node(in).rel.substr(folder.rel.size()));
    }
    ++moved;
    return true;
  }
  return false;
}

std::optional<std::string_view> WholeFolders::rel_below_base(std::uint32_t id, std::uint32_t mapping) const {
  const std::string_view rel = tree_.node(id).rel;
  // A single target, or a mapping that is not a found folder, keeps the whole rel. A found
  // folder's rel drops its first component: "photos/2020" gives "2020", and "photos" alone gives
  // none, so that folder is never movable.
  if (single_ || mapping >= found_) return rel;
  const std::size_t slash = rel.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return rel.substr(slash + 1);
}

}  // namespace kestravon
