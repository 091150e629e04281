#include "zip_ops/extract_parallel.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/fs/file_ops.h"
#include "platform/fs/file_write.h"
#include "platform/fs/unique_fd.h"
#include "platform/os_error.h"
#include "platform/parallel_for.h"

namespace kestravon {
namespace {

// Each thread holds at most one member this large in memory; larger ones stream.
constexpr std::uint64_t kThreadInMemoryLimit = 1u << 20;
// Members of one folder handed to a thread at a time: they share the folder
// and, as archives list a folder's files together, the read-ahead.
constexpr std::size_t kChunk = 16;

// Why the extraction stops, and whether the failing member got past being
// opened, so that its folder was due.
struct Stop {
  std::string message;
  bool after_open = false;
};

// What one thread keeps between members: its read-ahead and the last folder it wrote into.
struct Worker {
  zip::ReadWindow window;
  std::uint32_t folder_id = 0;
  fs::UniqueFd folder;

  std::expected<int, std::error_code> open_folder(const ExtractPlan& plan, std::uint32_t id, int target_fd) {
    if (id == 0) return target_fd;
    if (folder.get() < 0 || folder_id != id) {
      folder = fs::UniqueFd();
      auto opened = fs::open_folder_at(target_fd, plan.folders[id].c_str());
      if (!opened) return std::unexpected(opened.error());
      folder = std::move(*opened);
      folder_id = id;
    }
    return folder.get();
  }
};

std::expected<void, MemberFailure> write_in_folder(zip::ZipMember& member, std::size_t index, const PlannedMember& m,
                                                   Worker& worker, const ExtractPlan& plan, int target_fd,
                                                   const LooseFolder& loose, WriteBudget& budget) {
  auto content = member.read_all();
  if (!content) return std::unexpected(MemberFailure{true, content.error()});
  if (auto spent = budget.spend(content->size()); !spent) return spent;
  auto folder = m.loose ? std::expected<int, std::error_code>(loose.fd) : worker.open_folder(plan, m.folder, target_fd);
  if (!folder) return std::unexpected(MemberFailure{false, os_error_text(folder.error())});
  const std::string name = m.loose ? loose_name(index) : std::string(m.name());
  if (auto written = write_new_file_at(*folder, name.c_str(), *content); !written)
    return std::unexpected(MemberFailure{false, written.error()});
  return {};
}

// Takes away what members after the failing one wrote, and the folders made
// for them alone: the target then holds what a one-by-one extraction leaves.
void undo_after(const ExtractPlan& plan, const FirstFailure<Stop>& failure, const std::vector<std::uint8_t>& attempted,
                const std::vector<std::uint8_t>& made, int target_fd, const LooseFolder& loose) {
  const std::size_t first = failure.index();
  for (std::size_t j = first + 1; j < plan.members.size(); ++j) {
    if (!attempted[j]) continue;
    if (plan.members[j].loose) {
      static_cast<void>(fs::remove_entry_at(loose.fd, loose_name(j).c_str(), false));
    } else {
      static_cast<void>(fs::remove_entry_at(target_fd, plan.members[j].rel.c_str(), false));
    }
  }
  std::vector<std::uint8_t> needed(plan.folders.size(), 0);
  const std::size_t last_needed = failure.failure()->after_open ? first + 1 : first;
  for (std::size_t j = 0; j < last_needed; ++j) {
    if (plan.members[j].rel.empty()) continue;
    for (std::uint32_t id = plan.members[j].folder; id != 0 && !needed[id]; id = plan.parents[id]) needed[id] = 1;
  }
  for (std::size_t id = plan.folders.size(); id-- > 1;) {
    if (made[id] && !needed[id]) static_cast<void>(fs::remove_entry_at(target_fd, plan.folders[id].c_str(), true));
  }
}

// The members cut into pieces of up to kChunk members of one folder, in member
// order within a piece. The pieces of different folders take turns, so that
// the threads create files in different folders: creations in one folder wait
// for one another in the kernel.
struct Pieces {
  std::vector<std::size_t> members;  // member indices, piece after piece
  std::vector<std::size_t> begins;   // where each piece begins in members, and the end

  explicit Pieces(const ExtractPlan& plan) {
    std::vector<std::vector<std::size_t>> by_folder(plan.folders.size());
    for (std::size_t i = 0; i < plan.members.size(); ++i) by_folder[plan.members[i].folder].push_back(i);
    members.reserve(plan.members.size());
    for (std::size_t round = 0;; ++round) {
      bool any = false;
      for (const std::vector<std::size_t>& folder : by_folder) {
        const std::size_t from = round * kChunk;
        if (from >= folder.size()) continue;
        any = true;
        begins.push_back(members.size());
        members.insert(members.end(), folder.begin() + static_cast<std::ptrdiff_t>(from),
                       folder.begin() + static_cast<std::ptrdiff_t>(std::min(folder.size(), from + kChunk)));
      }
      if (!any) break;
    }
    begins.push_back(members.size());
  }
  [[nodiscard]] std::size_t count() const { return begins.size() - 1; }
};

}  // namespace

std::expected<std::vector<std::string>, std::string> extract_in_parallel(const zip::ZipArchive& archive,
                                                                         const ExtractPlan& plan,
                                                                         const std::filesystem::path& target,
                                                                         int target_fd, WriteBudget& budget,
                                                                         const LooseFolder& loose) {
  // Parents come before children, so each folder is one call. One that cannot
  // be made fails the write of its first file.
  std::vector<std::uint8_t> made(plan.folders.size(), 0);
  for (std::size_t id = 1; id < plan.folders.size(); ++id) {
    made[id] = fs::create_folder_at(target_fd, plan.folders[id].c_str()).value_or(false) ? 1 : 0;
  }

  const std::size_t count = plan.members.size();
  const Pieces pieces(plan);
  std::vector<Worker> workers(parallel_workers(pieces.count()));
  std::vector<std::uint8_t> attempted(count, 0);
  FirstFailure<Stop> failure;
  parallel_for(pieces.count(), [&](std::size_t w, std::size_t piece) {
    Worker& worker = workers[w];
    for (std::size_t at = pieces.begins[piece]; at < pieces.begins[piece + 1]; ++at) {
      const std::size_t i = pieces.members[at];
      if (i > failure.index()) return;
      auto member = archive.open_member(i, worker.window);
      if (!member) {
        failure.record(i, Stop{"Error reading entry: " + member.error(), false});
        return;
      }
      const PlannedMember& m = plan.members[i];
      if (m.check_only) {
        if (auto checked = check_content(*member, budget); !checked) {
          failure.record(i, Stop{member_failure_message(m.rel, checked.error()), true});
          return;
        }
        continue;
      }
      if (m.rel.empty() || m.is_folder) continue;
      attempted[i] = 1;
      auto done = member->size() <= kThreadInMemoryLimit
                      ? write_in_folder(*member, i, m, worker, plan, target_fd, loose, budget)
                      : write_streamed(*member, m.loose ? loose.path / loose_name(i) : target / m.rel, budget);
      if (!done) {
        failure.record(i, Stop{member_failure_message(m.rel, done.error()), true});
        return;
      }
    }
  });

  if (failure.failure()) {
    undo_after(plan, failure, attempted, made, target_fd, loose);
    return std::unexpected(failure.failure()->message);
  }
  std::vector<std::string> written;
  written.reserve(count);
  for (const PlannedMember& m : plan.members) {
    if (!m.rel.empty() && !m.is_folder && !m.check_only) written.push_back(m.rel);
  }
  return written;
}

}  // namespace kestravon
