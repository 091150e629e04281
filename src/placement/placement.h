// The placement engine: puts the files of an apply in place, out of the
// private work folder the archive was extracted into. Both applies place
// through it, in the manner of leveldb's WriteBatch applied by one
// DB::Write: each hands over its steps (one per file it writes), the names
// each step may write and the source it reads, and writes each step itself
// through the engine, keeping its own rules and messages.
//
// What it promises, in the order it writes:
// 1. On construction, one flush of the work folder's file system puts every
//    extracted file on disk before any is renamed into place; should it
//    fail, each move flushes its own file.
// 2. Folders are checked for links and made by the apply, one after
//    another, before the files (passes_through_link, make_folders).
// 3. run(): a step that shares no name and no source with another, and
//    whose move stays on one file system, only renames: such steps run side
//    by side. Every other step (a written text, a copy, a move across file
//    systems, steps sharing a name or a source) runs after them, one after
//    another in step order, so the last write of a name wins as it would
//    one after another, and a kill leaves at most one temporary file.
// 4. put(): a move that fails falls back to a copy beside the target,
//    renamed over it once complete, so a failed copy leaves it as it was.
// 5. finish(): the files replaced are let go of side by side, then every
//    folder that gained names is flushed once.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fs/whole_file.h"

namespace kestravon {

// The names and sources of a placement's steps, from which run() orders
// them. Steps are numbered from 0 in the apply's order.
class PlacementOrder {
 public:
  explicit PlacementOrder(std::size_t steps);

  [[nodiscard]] std::size_t size() const { return group_.size(); }

  // Step may write name (a view: its owner outlives the order).
  void writes(std::size_t step, std::string_view name);

  // Step reads source, an id of the apply's; steps that read one source
  // stay in order.
  void reads(std::size_t step, std::uint64_t source);

  // Step only renames when it runs: it may run beside the others if it
  // shares nothing with them.
  void only_renames(std::size_t step) { renames_[step] = 1; }

 private:
  friend class Placement;
  std::size_t root(std::size_t step);
  void join(std::size_t a, std::size_t b);

  std::vector<std::size_t> group_;    // union-find parent
  std::vector<std::size_t> members_;  // by root: steps in its group
  std::vector<std::uint8_t> renames_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
  std::unordered_map<std::uint64_t, std::size_t> by_source_;
};

class Placement {
 public:
  // work holds the steps' sources, and only what this run wrote.
  explicit Placement(std::filesystem::path work);
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;

  // The writes of the placement, for the steps that write on their own.
  [[nodiscard]] fs::WriteBatch& batch() { return batch_; }

  // True when a move into folder only renames: folder lies on the work
  // folder's file system (else a move copies). Each folder is asked once.
  [[nodiscard]] bool only_renames_into(const std::filesystem::path& folder);

  // True when a folder that rel passes through below base is a link. A
  // folder seen to be a real one, or made by the placement, stays one:
  // nothing the placement does replaces a folder.
  [[nodiscard]] bool passes_through_link(std::string_view base, std::string_view rel);

  // Creates folder with its parents, once. Failure: the system's error.
  [[nodiscard]] std::error_code make_folders(const std::string& folder);

  // folder came in with a folder the apply renamed in whole: it is a real
  // folder, and there. (The batch learns of the name it gained from the
  // apply: WriteBatch::gained_name.)
  void moved_in(const std::string& folder);

  // Puts source, which this run wrote, at target: renamed when may_move
  // (its folder made first should the rename find none), else, or when the
  // rename fails (as across file systems), copied once target's folders are
  // made. A link at target is replaced, never followed. Failure: making a
  // folder or the copy, with the system's error; target unchanged.
  struct PutFailure {
    bool making_folder = false;
    std::error_code error;
  };
  [[nodiscard]] std::expected<void, PutFailure> put(const std::filesystem::path& source,
                                                    const std::filesystem::path& target, bool may_move,
                                                    const fs::WriteOptions& options = {});

  // Calls place(step) for every step of order, in its order (top of this
  // header). place writes through this placement.
  void run(PlacementOrder& order, const std::function<void(std::size_t step)>& place);

  // Lets go of the files replaced and flushes the folders that gained
  // names. A folder that cannot be flushed (an I/O error) holds its files
  // all the same: the outcome of each step stands whatever this answers.
  [[nodiscard]] std::error_code finish();

 private:
  std::filesystem::path work_;
  fs::WriteBatch batch_;
  std::unordered_map<std::string, bool> same_volume_;  // by folder
  std::unordered_set<std::string> real_;               // lstat said folder, or the placement put it there
  std::unordered_set<std::string> made_;               // created with its parents, or there already
};

}  // namespace kestravon
