#include "backups/alien_placement.h"

#include <cstdint>
#include <expected>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "backups/dest_folders.h"
#include "backups/placement_steps.h"
#include "backups/whole_folders.h"
#include "backups/work_tree.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/whole_file.h"
#include "platform/os_error.h"
#include "platform/parallel_for.h"
#include "platform/text/text_hash.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kThroughLinkedFolder = "Refused: the path passes through a linked folder";

// Puts the extracted file source at target: moved when nothing reads it again
// (a copy when the rename fails, as across volumes), else copied. A copy is
// renamed over target once complete, so a failed one leaves target as it was.
// A link at target is replaced, never followed.
std::expected<void, std::string> place_file(const stdfs::path& source, const stdfs::path& target, bool may_move,
                                            bool work_flushed, fs::FolderFlushes& flushes,
                                            fs::ReplacedFiles& replaced) {
  const fs::WriteOptions options{.like = {}, .flushes = &flushes, .replaced = &replaced};
  if (may_move) {
    fs::WriteOptions move = options;
    move.source_flushed = work_flushed;
    if (!fs::move_file_whole(source, target, move)) return {};
  }
  if (auto bytes = fs::copy_file_whole(source, target, options); !bytes)
    return std::unexpected(os_error_text(bytes.error()));
  return {};
}

// What one selected path came to.
enum class Done : std::uint8_t { Nothing, Applied, Merged, Skipped, Unbacked, Failed };
struct Outcome {
  Done done = Done::Nothing;
  std::string error;  // Failed, Unbacked: the text after the path
};

// A file to write once every path is checked: step's merged text, or its
// extracted file, moved when may_move.
struct FileWrite {
  std::size_t step;
  std::string file;
  bool may_move;
};

// True when some path would write a file where another path's file needs a
// folder: only then does the order of checks and writes matter.
bool writes_where_folders_go(const std::vector<Step>& steps, const std::vector<std::string>& selected,
                             const Bases& bases) {
  struct File {
    std::string path;
    std::size_t below;  // where the path below its base begins
  };
  std::vector<File> written;
  TextSet files;
  files.reserve(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.kind != StepKind::Merged && step.kind != StepKind::Copy) continue;
    std::string path = join_path_text(bases[step.mapping], std::string_view(selected[i]).substr(step.rel_at));
    const std::size_t below = path.size() - (selected[i].size() - step.rel_at);
    if (files.insert(path).second) written.push_back({std::move(path), below});
  }
  // Only the folders below a base can be made by the apply; a base and the
  // folders above it are there already, and a file written over one fails
  // whatever the order.
  for (const File& file : written) {
    const std::string_view path = file.path;
    for (std::size_t slash = path.find('/', file.below); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
      if (files.contains(path.substr(0, slash))) return true;
    }
  }
  return false;
}

// Writes the files. Writes that share a file or read the same extracted file
// stay together, in order. A move that shares nothing runs side by side with
// the others: it only renames. Every other write (a merged text, a copy, a
// move across file systems) runs one after the other, as a copy's temporary
// file cut short by a kill before it is even locked could be cleared by no
// later run.
template <class Write>
void run_writes(const std::vector<FileWrite>& writes, const std::vector<Step>& steps, const Bases& bases,
                const stdfs::path& work, bool work_flushed, std::vector<Outcome>& outcomes, const Write& write) {
  std::vector<std::size_t> group(writes.size());
  std::vector<std::size_t> members(writes.size(), 1);
  {
    std::unordered_map<std::string_view, std::size_t> by_file;
    std::unordered_map<std::uint32_t, std::size_t> by_source;
    const auto root = [&](std::size_t k) {
      while (group[k] != k) k = group[k] = group[group[k]];
      return k;
    };
    const auto join = [&](std::size_t a, std::size_t b) {
      a = root(a);
      b = root(b);
      if (a == b) return;
      if (a > b) std::swap(a, b);
      group[b] = a;
      members[a] += members[b];
    };
    for (std::size_t k = 0; k < writes.size(); ++k) {
      group[k] = k;
      if (const auto [at, added] = by_file.try_emplace(writes[k].file, k); !added) join(at->second, k);
      const Step& step = steps[writes[k].step];
      if (step.kind == StepKind::Copy) {
        if (const auto [at, added] = by_source.try_emplace(step.source, k); !added) join(at->second, k);
      }
    }
    for (std::size_t k = 0; k < writes.size(); ++k) group[k] = root(k);
  }
  // Renames stay within one file system; a move across them copies.
  std::unordered_map<std::uint32_t, bool> same_volume;
  const auto renames_only = [&](const FileWrite& w) {
    if (!w.may_move || !work_flushed) return false;
    const std::uint32_t mapping = steps[w.step].mapping;
    auto [at, added] = same_volume.try_emplace(mapping, false);
    if (added) at->second = fs::same_file_system(work, bases[mapping]);
    return at->second;
  };
  std::vector<std::size_t> side_by_side, in_order;
  for (std::size_t k = 0; k < writes.size(); ++k) {
    (members[group[k]] == 1 && renames_only(writes[k]) ? side_by_side : in_order).push_back(k);
  }
  parallel_for(side_by_side.size(), [&](std::size_t n) {
    const FileWrite& w = writes[side_by_side[n]];
    outcomes[w.step] = write(w);
  });
  for (const std::size_t k : in_order) outcomes[writes[k].step] = write(writes[k]);
}

}  // namespace

std::string unbacked_folder_reason(const std::string& name) {
  return "Skipped: " + name + " is an installed resource that this update did not back up";
}

PlacementTally place_selected(const PlacementTargets& targets, const stdfs::path& work,
                              const std::vector<std::string>& selected,
                              const std::map<std::string, std::string>& merged_configs, bool whole_folders,
                              const KeptApart& apart) {
  const WorkTree tree = apart.rels.empty() ? WorkTree(work) : WorkTree(work, apart.rels, apart.at);
  const Bases bases(targets);
  Planner planner(targets, tree, merged_configs);
  std::vector<Step> steps;
  steps.reserve(selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) steps.push_back(planner.plan(i, selected[i]));
  WholeFolders whole(targets, bases, tree, steps, selected);
  DestFolders dests;
  fs::FolderFlushes& flushes = dests.flushes();
  // Files and whole folders go in by a rename: the extracted bytes are put on
  // disk first, by one flush of the work folder's file system rather than
  // one per file. Where that fails, each moved file is flushed on its own,
  // and whole folders go file by file.
  const bool work_flushed = !fs::flush_file_system(work);
  if (whole_folders && work_flushed) whole.enable_moves();

  // Every path is checked and its folders made in order first; the files
  // themselves follow, moves side by side (see below). A file written where
  // a later path needs a folder would change that path's checks: then every
  // file is written at its turn, one after the other.
  const bool at_their_turn = writes_where_folders_go(steps, selected, bases);
  fs::ReplacedFiles replaced;
  std::vector<Outcome> outcomes(steps.size());
  std::vector<FileWrite> writes;
  const auto write_file = [&](const FileWrite& w) {
    const Step& step = steps[w.step];
    if (step.kind == StepKind::Merged) {
      const fs::WriteOptions options{.like = {}, .flushes = &flushes, .replaced = &replaced};
      if (const std::error_code ec = fs::write_file_whole(w.file, *step.text, options))
        return Outcome{Done::Failed, os_error_text(ec)};
      return Outcome{Done::Merged, {}};
    }
    auto placed = place_file(tree.path_of(step.source, work), w.file, w.may_move, work_flushed, flushes, replaced);
    if (!placed) return Outcome{Done::Failed, std::move(placed.error())};
    return Outcome{Done::Applied, {}};
  };
  std::size_t whole_folders_moved = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    Outcome& outcome = outcomes[i];
    switch (step.kind) {
      case StepKind::Unclean:
      case StepKind::NoParent:
        outcome.done = Done::Skipped;
        continue;
      case StepKind::Ignored:
        continue;
      case StepKind::Unbacked:
        outcome = {Done::Unbacked, unbacked_folder_reason(selected[i].substr(0, selected[i].find('/')))};
        continue;
      case StepKind::Merged:
      case StepKind::Copy:
        break;
    }
    // Went with its folder, which passed every check below for it.
    if (step.kind == StepKind::Copy && step.source != kNoNode && whole.moved(step.source)) {
      outcome.done = Done::Applied;
      continue;
    }
    const std::string_view rel = std::string_view(selected[i]).substr(step.rel_at);
    if (dests.passes_through_link(bases[step.mapping], rel)) {
      outcome = {Done::Failed, kThroughLinkedFolder};
      continue;
    }
    std::string file = join_path_text(bases[step.mapping], rel);
    bool may_move = false;
    if (step.kind == StepKind::Copy) {
      if (step.source == kNoNode) {
        outcome.done = Done::Skipped;
        continue;
      }
      const WorkTree::Node& source = tree.node(step.source);
      if (whole_folders && work_flushed && source.kind == fs::EntryKind::Regular &&
          whole.move_around(step.source, work, dests, whole_folders_moved)) {
        outcome.done = Done::Applied;
        continue;
      }
      may_move = source.kind == fs::EntryKind::Regular && planner.last_read(step.source, i);
    }
    if (auto made = dests.make(parent_path_text(file)); !made) {
      outcome = {Done::Failed, std::move(made.error())};
      continue;
    }
    FileWrite w{i, std::move(file), may_move};
    if (at_their_turn) {
      outcome = write_file(w);
    } else {
      writes.push_back(std::move(w));
    }
  }
  run_writes(writes, steps, bases, work, work_flushed, outcomes, write_file);
  // What the files replaced is let go of side by side, as is each folder's flush.
  replaced.release();

  PlacementTally tally;
  tally.whole_folders = whole_folders_moved;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    Outcome& outcome = outcomes[i];
    switch (outcome.done) {
      case Done::Nothing:
        break;
      case Done::Applied:
        ++tally.applied;
        break;
      case Done::Merged:
        ++tally.merged;
        break;
      case Done::Skipped:
        ++tally.skipped;
        break;
      case Done::Unbacked:
        ++tally.skipped;
        tally.errors.push_back(selected[i] + ": " + outcome.error);
        break;
      case Done::Failed:
        ++tally.failed;
        tally.errors.push_back(selected[i] + ": " + outcome.error);
        break;
    }
  }
  // Every file was flushed before its rename; the names are now, once per
  // folder. A folder that cannot be flushed (an I/O error) holds its files
  // all the same, so the tally stands.
  static_cast<void>(flushes.flush());
  return tally;
}

}  // namespace kestravon
