#include "backups/alien_placement.h"

#include <algorithm>
#include <expected>
#include <limits>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "backups/work_tree.h"
#include "platform/fs/file_copy.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/file_write.h"
#include "platform/fs/path_rules.h"
#include "platform/os_error.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kThroughLinkedFolder = "Refused: the path passes through a linked folder";
constexpr std::uint32_t kNoNode = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

// base joined with the relative path rel, as text.
std::string join(std::string_view base, std::string_view rel) {
  std::string out;
  out.reserve(base.size() + 1 + rel.size());
  out.append(base);
  if (!out.ends_with('/')) out += '/';
  out.append(rel);
  return out;
}

// True when path is folder or lies below it (as text).
bool is_within(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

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

class Planner {
 public:
  Planner(const PlacementTargets& targets, const WorkTree& tree, const std::map<std::string, std::string>& merged)
      : targets_(targets), tree_(tree), merged_(merged), last_read_(tree.nodes().size(), kNever) {
    // Nothing lies below the wanted name unless the work folder holds a folder of that name.
    if (targets.single && !targets.wanted.empty()) {
      const auto folder = tree.find(targets.wanted);
      look_below_wanted_ = folder && tree.node(*folder).kind == fs::EntryKind::Directory;
    }
  }

  Step plan(std::size_t i, const std::string& s) {
    Step step;
    // "a//x", "./x" and the like are never joined: cut or joined they can leave the folder.
    if (!is_clean_relative_path(s)) return step;
    const auto merged = merged_.find(s);
    // A selected path that is not a merged text may read what is at s, or below the wanted name.
    std::optional<std::uint32_t> at, under;
    if (merged == merged_.end()) {
      at = tree_.find(s);
      if (look_below_wanted_) under = tree_.find(targets_.wanted + "/" + s);
      if (at) last_read_[*at] = i;
      if (under) last_read_[*under] = i;
    }
    if (!targets_.single) {
      const std::size_t slash = s.find('/');
      if (slash == std::string::npos) {
        step.kind = StepKind::Ignored;
        return step;
      }
      const std::string first = s.substr(0, slash);
      if (targets_.folders.find(first)) {
        step.mapping = static_cast<std::uint32_t>(targets_.folders.position(first));
        step.rel_at = static_cast<std::uint32_t>(slash + 1);
      } else if (!targets_.new_folder_parent) {
        step.kind = StepKind::NoParent;
        return step;
      } else {
        // Written from the category folder, so a link in the new folder's place is found too.
        step.mapping = static_cast<std::uint32_t>(targets_.folders.entries().size());
      }
    }
    if (merged != merged_.end()) {
      step.kind = StepKind::Merged;
      step.text = &merged->second;
      return step;
    }
    step.kind = StepKind::Copy;
    if (at) {
      step.source = *at;
      step.direct = true;
    } else if (under) {
      step.source = *under;
    }
    return step;
  }

  // Whether step i may move the file at node: no later selected path may read it.
  [[nodiscard]] bool last_read(std::uint32_t node, std::size_t i) const { return last_read_[node] == i; }

 private:
  const PlacementTargets& targets_;
  const WorkTree& tree_;
  const std::map<std::string, std::string>& merged_;
  bool look_below_wanted_ = false;
  std::vector<std::size_t> last_read_;  // per work node: the last step that may read it
};

// Where the writes of the selection land, to tell whether anything but a
// folder's own files lands in a given destination folder.
class Writes {
 public:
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
    const std::string folder = join(bases_[mapping], rel);
    for (std::uint32_t other = 0; other < bases_.count(); ++other) {
      if (other == mapping || rels_[other].empty()) continue;
      // Found folders can lie inside one another or the new-folder parent.
      if (!is_within(folder, bases_[other]) && !is_within(bases_[other], folder)) continue;
      n += count(full(other), folder);
    }
    return n;
  }

 private:
  template <typename Sorted>
  static std::size_t count(const Sorted& sorted, std::string_view at) {
    const std::string below = std::string(at) + '/';
    const std::string past = std::string(at) + static_cast<char>('/' + 1);
    const auto same = std::equal_range(sorted.begin(), sorted.end(), at);
    const auto from = std::lower_bound(sorted.begin(), sorted.end(), std::string_view(below));
    const auto to = std::lower_bound(from, sorted.end(), std::string_view(past));
    return static_cast<std::size_t>((same.second - same.first) + (to - from));
  }

  const std::vector<std::string>& full(std::uint32_t mapping) {
    if (!full_[mapping]) {
      std::vector<std::string> paths;
      for (const std::string_view rel : rels_[mapping]) paths.push_back(join(bases_[mapping], rel));
      std::sort(paths.begin(), paths.end());
      full_[mapping] = std::move(paths);
    }
    return *full_[mapping];
  }

  const Bases& bases_;
  std::vector<std::vector<std::string_view>> rels_;            // views into the selection, per mapping, sorted
  std::vector<std::optional<std::vector<std::string>>> full_;  // the same joined to the base, made when needed
};

// The folders of the destination side, each checked or made once: a folder
// seen to be a real folder (or made or moved in by the apply) stays one, since
// nothing the apply does replaces a folder.
class DestFolders {
 public:
  // True when a folder that rel passes through below base is a link.
  bool passes_through_link(std::string_view base, std::string_view rel) {
    std::string at(base);
    for (std::size_t from = 0, slash; (slash = rel.find('/', from)) != std::string_view::npos; from = slash + 1) {
      if (!at.ends_with('/')) at += '/';
      at.append(rel.substr(from, slash - from));
      if (real_.contains(at)) continue;
      const auto kind = fs::entry_kind(at);
      if (!kind) return false;
      if (*kind == fs::EntryKind::Symlink) return true;
      if (*kind == fs::EntryKind::Directory) real_.insert(at);
    }
    return false;
  }

  std::expected<void, std::string> make(const std::string& folder) {
    if (made_.contains(folder)) return {};
    if (const std::error_code ec = fs::create_folders(folder)) return std::unexpected(os_error_text(ec));
    made_.insert(folder);
    return {};
  }

  // folder was moved in whole: it is a real folder and there.
  void moved_in(const std::string& folder) {
    real_.insert(folder);
    made_.insert(folder);
  }

 private:
  std::unordered_set<std::string> real_;  // lstat said folder, or the apply put it there
  std::unordered_set<std::string> made_;  // created with its parents, or there already
};

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Which work folders may be moved whole: every file below is read by exactly
// one selected path, at its own path, and goes to the same place below one
// base; nothing else is read there, no folder below is empty, and nothing else
// is written at or below the folder's destination.
class WholeFolders {
 public:
  WholeFolders(const PlacementTargets& targets, const Bases& bases, const WorkTree& tree,
               const std::vector<Step>& steps, Writes& writes)
      : bases_(bases),
        tree_(tree),
        single_(targets.single),
        found_(static_cast<std::uint32_t>(targets.folders.entries().size())),
        movable_(tree.nodes().size(), 0) {
    const std::size_t n = tree.nodes().size();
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
    std::vector<std::uint8_t> fits(n, 1);
    for (auto id = static_cast<std::uint32_t>(n); id-- > 1;) {
      const WorkTree::Node& node = tree.node(id);
      if (node.kind == fs::EntryKind::Regular) {
        files[id] = 1;
        fits[id] = reads[id] == 1 && direct_reads[id] == 1;
      } else if (node.kind == fs::EntryKind::Directory) {
        fits[id] = fits[id] && reads[id] == 0 && files[id] > 0 && mapping[id] < kMixed;
        if (fits[id]) {
          const std::optional<std::string_view> rel = rel_below_base(id, mapping[id]);
          movable_[id] = rel && writes.at_or_below(mapping[id], *rel) == files[id];
          if (movable_[id]) mapping_of_.emplace(id, mapping[id]);
        }
      } else {
        fits[id] = 0;
      }
      const std::uint32_t parent = node.parent;
      files[parent] += files[id];
      fits[parent] = fits[parent] && fits[id];
      if (mapping[parent] == kUnset) {
        mapping[parent] = mapping[id];
      } else if (mapping[id] != kUnset && mapping[id] != mapping[parent]) {
        mapping[parent] = kMixed;
      }
    }
    declined_.assign(n, 0);
  }

  // Moves the outermost folder around source that may go whole and whose
  // destination does not exist yet. True when source went with it.
  bool move_around(std::uint32_t source, const stdfs::path& work, DestFolders& dests, std::size_t& moved) {
    std::vector<std::uint32_t> around;
    for (std::uint32_t id = tree_.node(source).parent; id != 0; id = tree_.node(id).parent) around.push_back(id);
    for (auto it = around.rbegin(); it != around.rend(); ++it) {
      const std::uint32_t id = *it;
      if (!movable_[id] || declined_[id]) continue;
      const std::uint32_t mapping = mapping_of_.at(id);
      const std::string to = join(bases_[mapping], *rel_below_base(id, mapping));
      // A folder there already takes the files one by one, beside its own.
      const auto there = fs::entry_kind(to);
      if (there || there.error() != std::errc::no_such_file_or_directory) {
        declined_[id] = 1;
        continue;
      }
      const WorkTree::Node& folder = tree_.node(id);
      if (!dests.make(parent_of(to)) || fs::rename_no_replace(work / folder.rel, to)) {
        // Across volumes, say: every file of it then goes on its own.
        std::fill(declined_.begin() + id, declined_.begin() + folder.end, 1);
        return false;
      }
      for (std::uint32_t in = id; in < folder.end; ++in) {
        moved_[in] = 1;
        if (tree_.node(in).kind == fs::EntryKind::Directory)
          dests.moved_in(to + tree_.node(in).rel.substr(folder.rel.size()));
      }
      ++moved;
      return true;
    }
    return false;
  }

  [[nodiscard]] bool moved(std::uint32_t node) const { return !moved_.empty() && moved_[node]; }
  void enable_moves() { moved_.assign(tree_.nodes().size(), 0); }

 private:
  static constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint32_t kMixed = kUnset - 1;

  // Work folder id's path below its base: less the resource name for a found
  // folder (none when it is that folder itself).
  [[nodiscard]] std::optional<std::string_view> rel_below_base(std::uint32_t id, std::uint32_t mapping) const {
    const std::string_view rel = tree_.node(id).rel;
    if (single_ || mapping >= found_) return rel;
    const std::size_t slash = rel.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    return rel.substr(slash + 1);
  }

  const Bases& bases_;
  const WorkTree& tree_;
  bool single_;
  std::uint32_t found_;  // mappings below this are found folders
  std::vector<std::uint8_t> movable_;
  std::vector<std::uint8_t> declined_;
  std::vector<std::uint8_t> moved_;
  std::unordered_map<std::uint32_t, std::uint32_t> mapping_of_;
};

// Puts the extracted file source at target: moved when nothing reads it again
// (a copy when the rename fails, as across volumes), else copied. A link at
// target is replaced, never followed.
std::expected<void, std::string> place_file(const stdfs::path& source, const stdfs::path& target, bool may_move) {
  if (may_move && !fs::rename_entry(source, target)) return {};
  if (auto bytes = copy_regular_file(source, target); !bytes) return std::unexpected(std::move(bytes.error()));
  return {};
}

}  // namespace

PlacementTally place_selected(const PlacementTargets& targets, const stdfs::path& work,
                              const std::vector<std::string>& selected,
                              const std::map<std::string, std::string>& merged_configs, bool whole_folders) {
  const WorkTree tree(work);
  const Bases bases(targets);
  Planner planner(targets, tree, merged_configs);
  std::vector<Step> steps;
  steps.reserve(selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) steps.push_back(planner.plan(i, selected[i]));
  Writes writes(bases, steps, selected);
  WholeFolders whole(targets, bases, tree, steps, writes);
  if (whole_folders) whole.enable_moves();
  DestFolders dests;

  PlacementTally tally;
  const auto fail = [&](std::size_t i, const std::string& error) {
    ++tally.failed;
    tally.errors.push_back(selected[i] + ": " + error);
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    switch (step.kind) {
      case StepKind::Unclean:
      case StepKind::NoParent:
        ++tally.skipped;
        continue;
      case StepKind::Ignored:
        continue;
      case StepKind::Merged:
      case StepKind::Copy:
        break;
    }
    // Went with its folder, which passed every check below for it.
    if (step.kind == StepKind::Copy && step.source != kNoNode && whole.moved(step.source)) {
      ++tally.applied;
      continue;
    }
    const std::string_view rel = std::string_view(selected[i]).substr(step.rel_at);
    if (dests.passes_through_link(bases[step.mapping], rel)) {
      fail(i, kThroughLinkedFolder);
      continue;
    }
    const std::string file = join(bases[step.mapping], rel);
    if (step.kind == StepKind::Merged) {
      auto written = dests.make(parent_of(file));
      if (written) written = replace_file_text(file, *step.text);
      if (!written) {
        fail(i, written.error());
      } else {
        ++tally.merged;
      }
      continue;
    }
    if (step.source == kNoNode) {
      ++tally.skipped;
      continue;
    }
    const WorkTree::Node& source = tree.node(step.source);
    if (whole_folders && source.kind == fs::EntryKind::Regular &&
        whole.move_around(step.source, work, dests, tally.whole_folders)) {
      ++tally.applied;
      continue;
    }
    const bool may_move = source.kind == fs::EntryKind::Regular && planner.last_read(step.source, i);
    auto copied = dests.make(parent_of(file));
    if (copied) copied = place_file(work / source.rel, file, may_move);
    if (!copied) {
      fail(i, copied.error());
    } else {
      ++tally.applied;
    }
  }
  return tally;
}

}  // namespace kestravon
