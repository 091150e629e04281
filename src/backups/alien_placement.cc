#include "backups/alien_placement.h"

#include <expected>
#include <string_view>
#include <utility>

#include "backups/dest_folders.h"
#include "backups/placement_steps.h"
#include "backups/whole_folders.h"
#include "backups/work_tree.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/whole_file.h"
#include "platform/os_error.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kThroughLinkedFolder = "Refused: the path passes through a linked folder";

// Puts the extracted file source at target: moved when nothing reads it again
// (a copy when the rename fails, as across volumes), else copied. A copy is
// renamed over target once complete, so a failed one leaves target as it was.
// A link at target is replaced, never followed.
std::expected<void, std::string> place_file(const stdfs::path& source, const stdfs::path& target, bool may_move,
                                            fs::FolderFlushes& flushes) {
  const fs::WriteOptions options{.like = {}, .flushes = &flushes};
  if (may_move && !fs::move_file_whole(source, target, options)) return {};
  if (auto bytes = fs::copy_file_whole(source, target, options); !bytes)
    return std::unexpected(os_error_text(bytes.error()));
  return {};
}

}  // namespace

std::string unbacked_folder_reason(const std::string& name) {
  return "Skipped: " + name + " is an installed resource that this update did not back up";
}

PlacementTally place_selected(const PlacementTargets& targets, const stdfs::path& work,
                              const std::vector<std::string>& selected,
                              const std::map<std::string, std::string>& merged_configs, bool whole_folders) {
  const WorkTree tree(work);
  const Bases bases(targets);
  Planner planner(targets, tree, merged_configs);
  std::vector<Step> steps;
  steps.reserve(selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) steps.push_back(planner.plan(i, selected[i]));
  WholeFolders whole(targets, bases, tree, steps, selected);
  if (whole_folders) whole.enable_moves();
  DestFolders dests;
  fs::FolderFlushes& flushes = dests.flushes();
  // Whole folders go in by a rename of the folder: their files are on disk first.
  if (whole_folders) static_cast<void>(fs::flush_file_system(work));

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
      case StepKind::Unbacked:
        ++tally.skipped;
        tally.errors.push_back(selected[i] + ": " +
                               unbacked_folder_reason(selected[i].substr(0, selected[i].find('/'))));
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
    const std::string file = join_path_text(bases[step.mapping], rel);
    if (step.kind == StepKind::Merged) {
      auto written = dests.make(parent_path_text(file));
      if (written) {
        if (const std::error_code ec = fs::write_file_whole(file, *step.text, {.like = {}, .flushes = &flushes}))
          written = std::unexpected(os_error_text(ec));
      }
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
    auto copied = dests.make(parent_path_text(file));
    if (copied) copied = place_file(work / source.rel, file, may_move, flushes);
    if (!copied) {
      fail(i, copied.error());
    } else {
      ++tally.applied;
    }
  }
  // Every file was flushed before its rename; the names are now, once per
  // folder. A folder that cannot be flushed (an I/O error) holds its files
  // all the same, so the tally stands.
  static_cast<void>(flushes.flush());
  return tally;
}

}  // namespace kestravon
