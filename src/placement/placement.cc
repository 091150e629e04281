/*
 * Orders and carries out an apply's writes. PlacementOrder is a union-find over step numbers:
 * steps that write one name or read one source share a group, and run() splits steps by group size
 * and rename flag. Placement wraps one fs::WriteBatch and remembers per folder its file system
 * answer, whether it is real and whether it was made, sparing repeated system calls.
 */
#include "placement/placement.h"

#include <utility>

#include "platform/fs/dir_listing.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/flush.h"
#include "platform/parallel_for.h"

namespace kestravon {

PlacementOrder::PlacementOrder(std::size_t steps) : group_(steps), members_(steps, 1), renames_(steps, 0) {
  for (std::size_t i = 0; i < steps; ++i) group_[i] = i;
}

std::size_t PlacementOrder::root(std::size_t step) {
  while (group_[step] != step) step = group_[step] = group_[group_[step]];
  return step;
}

void PlacementOrder::join(std::size_t a, std::size_t b) {
  a = root(a);
  b = root(b);
  if (a == b) return;
  // The lower step number becomes the root, and only the root's members_ count is kept up to date.
  if (a > b) std::swap(a, b);
  group_[b] = a;
  members_[a] += members_[b];
}

void PlacementOrder::writes(std::size_t step, std::string_view name) {
  // Only a name's first step is stored. Each later step joins that step's group, so three writers
  // of one name end in one group of three.
  if (const auto [at, added] = by_name_.try_emplace(name, step); !added) join(at->second, step);
}

void PlacementOrder::reads(std::size_t step, std::uint64_t source) {
  if (const auto [at, added] = by_source_.try_emplace(source, step); !added) join(at->second, step);
}

Placement::Placement(std::filesystem::path work) : work_(std::move(work)) {
  // Files go in by a rename: the extracted bytes are put on disk first, by
  // one flush of the work folder's file system rather than one per file.
  static_cast<void>(batch_.flush_sources(work_));
}

bool Placement::only_renames_into(const std::filesystem::path& folder) {
  auto [at, added] = same_volume_.try_emplace(folder.native(), false);
  if (added) at->second = fs::same_file_system(work_, folder);
  return at->second;
}

bool Placement::passes_through_link(std::string_view base, std::string_view rel) {
  std::string at(base);
  // Only components followed by a slash are checked, never the last name. For base "/a" and rel
  // "b/c/f", the loop checks "/a/b" and then "/a/b/c".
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

std::error_code Placement::make_folders(const std::string& folder) {
  if (made_.contains(folder)) return {};
  if (const std::error_code ec = batch_.create_folders(folder)) return ec;
  made_.insert(folder);
  return {};
}

void Placement::moved_in(const std::string& folder) {
  real_.insert(folder);
  made_.insert(folder);
}

std::expected<void, Placement::PutFailure> Placement::put(const std::filesystem::path& source,
                                                          const std::filesystem::path& target, bool may_move,
                                                          const fs::WriteOptions& options) {
  if (may_move) {
    // Most targets' folders exist already, so the rename is tried before any is made.
    const std::error_code ec = batch_.move(source, target, options);
    if (!ec) return {};
    // The folder is made and the rename retried only when the first rename found no such entry.
    // Any other failure, or a second failure, falls through to the copy.
    if (ec == std::errc::no_such_file_or_directory && !batch_.create_folders(target.parent_path()) &&
        !batch_.move(source, target, options))
      return {};
  }
  if (const std::error_code ec = batch_.create_folders(target.parent_path()))
    return std::unexpected(PutFailure{true, ec});
  if (auto copied = batch_.copy(source, target, options); !copied)
    return std::unexpected(PutFailure{false, copied.error()});
  return {};
}

void Placement::run(PlacementOrder& order, const std::function<void(std::size_t step)>& place) {
  std::vector<std::size_t> side_by_side, in_order;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // A step goes side by side only when it is alone in its group and was flagged through
    // only_renames.
    const bool alone = order.members_[order.root(i)] == 1;
    (alone && order.renames_[i] ? side_by_side : in_order).push_back(i);
  }
  parallel_for(side_by_side.size(), [&](std::size_t k) { place(side_by_side[k]); });
  for (const std::size_t i : in_order) place(i);
}

std::error_code Placement::finish() { return batch_.finish(); }

}  // namespace kestravon
