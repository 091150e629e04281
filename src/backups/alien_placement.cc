#include "backups/alien_placement.h"

#include <cstdint>
#include <expected>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "backups/placement_steps.h"
#include "backups/whole_folders.h"
#include "backups/work_tree.h"
#include "placement/placement.h"
#include "platform/fs/file_ops.h"
#include "platform/os_error.h"
#include "platform/text/text_hash.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kThroughLinkedFolder = "Refused: the path passes through a linked folder";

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

// The order of the writes: those that share a file or read the same
// extracted file stay together, in order; a move that shares nothing may run
// beside the others (Placement::run).
PlacementOrder order_of(const std::vector<FileWrite>& writes, const std::vector<Step>& steps, Placement& placement) {
  PlacementOrder order(writes.size());
  for (std::size_t k = 0; k < writes.size(); ++k) {
    const FileWrite& w = writes[k];
    order.writes(k, w.file);
    const Step& step = steps[w.step];
    if (step.kind == StepKind::Copy) order.reads(k, step.source);
    if (w.may_move && placement.only_renames_into(parent_path_text(w.file))) order.only_renames(k);
  }
  return order;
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
  Placement placement(work);
  // Whole folders go in by a rename of files on disk: where the work
  // folder's flush failed, they go file by file.
  const bool work_flushed = placement.batch().sources_flushed();
  if (whole_folders && work_flushed) whole.enable_moves();

  // Every path is checked and its folders made in order first; the files
  // themselves follow, moves side by side (see below). A file written where
  // a later path needs a folder would change that path's checks: then every
  // file is written at its turn, one after the other.
  const bool at_their_turn = writes_where_folders_go(steps, selected, bases);
  std::vector<Outcome> outcomes(steps.size());
  std::vector<FileWrite> writes;
  const auto write_file = [&](const FileWrite& w) {
    const Step& step = steps[w.step];
    if (step.kind == StepKind::Merged) {
      if (const std::error_code ec = placement.batch().write(w.file, *step.text))
        return Outcome{Done::Failed, os_error_text(ec)};
      return Outcome{Done::Merged, {}};
    }
    if (auto put = placement.put(tree.path_of(step.source, work), w.file, w.may_move); !put)
      return Outcome{Done::Failed, os_error_text(put.error().error)};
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
    if (placement.passes_through_link(bases[step.mapping], rel)) {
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
          whole.move_around(step.source, work, placement, whole_folders_moved)) {
        outcome.done = Done::Applied;
        continue;
      }
      may_move = source.kind == fs::EntryKind::Regular && planner.last_read(step.source, i);
    }
    if (const std::error_code ec = placement.make_folders(parent_path_text(file))) {
      outcome = {Done::Failed, os_error_text(ec)};
      continue;
    }
    FileWrite w{i, std::move(file), may_move};
    if (at_their_turn) {
      outcome = write_file(w);
    } else {
      writes.push_back(std::move(w));
    }
  }
  PlacementOrder order = order_of(writes, steps, placement);
  placement.run(order, [&](std::size_t k) { outcomes[writes[k].step] = write_file(writes[k]); });
  static_cast<void>(placement.finish());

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
  return tally;
}

}  // namespace kestravon
