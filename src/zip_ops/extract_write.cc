/*
 * Writes one archive member's content to disk, or only reads it through, with every path spending
 * from a shared WriteBudget before any byte reaches a file. Small members are decoded whole in
 * memory and passed to write_whole_file. Large ones are streamed in 1 MiB pieces into a
 * PendingFile beside the target and renamed onto it only after the last read. check_content reads
 * without writing. Each failure is marked as a reading or a writing failure, and
 * member_failure_message picks its wording from that mark.
 */
#include "zip_ops/extract_write.h"

#include <limits>
#include <string_view>
#include <system_error>

#include "platform/fs/file_write.h"
#include "platform/fs/pending_file.h"
#include "platform/fs/unique_fd.h"
#include "platform/os_error.h"

namespace kestravon {
namespace {

constexpr std::size_t kStreamBuffer = 1u << 20;
constexpr std::size_t kCheckBuffer = 64u << 10;
constexpr std::string_view kPastRecordedSizes = "invalid Zip archive: Content exceeds the sizes the archive records";

std::expected<void, std::string> write_all(int fd, std::string_view data) {
  if (const std::error_code ec = fs::write_all(fd, data)) return std::unexpected(os_error_text(ec));
  return {};
}

// A new file beside target under the temporary-name rule of every write
// (platform/fs/whole_file.h), removed unless committed in target's place.
std::expected<fs::PendingFile, std::string> temp_beside(const std::filesystem::path& target) {
  auto made = fs::PendingFile::create_beside(target);
  if (!made) return std::unexpected(os_error_text(made.error()));
  return std::move(*made);
}

// Closes temp (a close interrupted by a signal counts as done) and renames it onto target.
std::expected<void, std::string> commit(fs::PendingFile& temp, const std::filesystem::path& target) {
  if (const std::error_code ec = temp.close(); ec && ec != std::errc::interrupted)
    return std::unexpected(os_error_text(ec));
  if (const std::error_code ec = temp.commit_as(target)) return std::unexpected(os_error_text(ec));
  return {};
}

}  // namespace

// Example: rel "a/b.lua" with a reading failure whose text is "bad data" gives "Error extracting
// a/b.lua: bad data".
std::string member_failure_message(const std::string& rel, const MemberFailure& failure) {
  return (failure.reading ? "Error extracting " : "Error writing ") + rel + ": " + failure.text;
}

WriteBudget::WriteBudget(const zip::ZipArchive& archive) {
  constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < archive.member_count(); ++i) {
    const std::uint64_t size = archive.entry(i).uncompressed_size;
    // The sum saturates instead of wrapping: with a running total of max-3 and a member of 5 the
    // total stays at the maximum, so a huge recorded size can never wrap round into a small
    // budget.
    total = size > kUnbounded - total ? kUnbounded : total + size;
  }
  left_.store(total);
}

std::expected<void, MemberFailure> WriteBudget::spend(std::uint64_t n) {
  std::uint64_t left = left_.load(std::memory_order_relaxed);
  // When the exchange fails, compare_exchange_weak reloads left, so the test against n runs again
  // on the current value and threads spending at once can never take the count below zero. Relaxed
  // order is enough because only the counter itself is shared.
  do {
    if (n > left) return std::unexpected(MemberFailure{true, std::string(kPastRecordedSizes)});
  } while (!left_.compare_exchange_weak(left, left - n, std::memory_order_relaxed));
  return {};
}

std::expected<void, MemberFailure> check_content(zip::ZipMember& member, WriteBudget& budget) {
  // Kept per thread, so each worker reuses one 64 KiB buffer for every member it checks.
  thread_local std::string buffer(kCheckBuffer, '\0');
  for (;;) {
    auto n = member.read(buffer);
    if (!n) return std::unexpected(MemberFailure{true, n.error()});
    if (*n == 0) return {};
    if (auto spent = budget.spend(*n); !spent) return spent;
  }
}

std::expected<void, MemberFailure> write_small(zip::ZipMember& member, const std::filesystem::path& file,
                                               WriteBudget& budget) {
  auto content = member.read_all();
  if (!content) return std::unexpected(MemberFailure{true, content.error()});
  // The budget is spent before the write, so content past the budget fails before the file is
  // created or truncated.
  if (auto spent = budget.spend(content->size()); !spent) return spent;
  if (auto written = write_whole_file(file, *content); !written)
    return std::unexpected(MemberFailure{false, written.error()});
  return {};
}

std::expected<void, MemberFailure> write_streamed(zip::ZipMember& member, const std::filesystem::path& file,
                                                  WriteBudget& budget) {
  auto temp = temp_beside(file);
  // From here on every early return drops temp, which removes the new file, so a failed member
  // leaves nothing at file.
  if (!temp) return std::unexpected(MemberFailure{false, temp.error()});
  std::string buffer(kStreamBuffer, '\0');
  for (;;) {
    auto n = member.read(buffer);
    if (!n) return std::unexpected(MemberFailure{true, n.error()});
    if (*n == 0) break;
    if (auto spent = budget.spend(*n); !spent) return spent;
    if (auto written = write_all(temp->fd(), std::string_view(buffer.data(), *n)); !written)
      return std::unexpected(MemberFailure{false, written.error()});
  }
  if (auto committed = commit(*temp, file); !committed) return std::unexpected(MemberFailure{false, committed.error()});
  return {};
}

}  // namespace kestravon
