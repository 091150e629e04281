#include "zip_ops/compare.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fs/input_file.h"
#include "platform/fs/path_rules.h"
#include "platform/parallel_for.h"
#include "platform/text/lower_case.h"
#include "platform/zip/zip_reader.h"
#include "scanner/content_probe.h"
#include "scanner/folder_search.h"
#include "zip_ops/analyze.h"
#include "zip_ops/archive_paths.h"
#include "zip_ops/archive_root.h"
#include "zip_ops/compare_local.h"
#include "zip_ops/compare_rules.h"
#include "zip_ops/open_archive.h"

namespace kestravon {

namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr std::uint64_t kMinEscrowLength = 11;
// Members per piece of work: members are read whole, so pieces are smaller
// than the analysis's.
constexpr std::size_t kMembersPerPiece = 128;

// Buffers shared by the members of one piece of work, grown to what they need.
struct Buffers {
  std::vector<char> member;
  std::vector<char> local;

  void fit(std::uint64_t size) {
    const std::size_t want = static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 1, kChunk));
    if (member.size() < want) {
      member.resize(want);
      local.resize(want);
    }
  }
};

struct MemberVerdict {
  bool escrow = false;
  bool same = false;      // content equal to the local file's, byte for byte and in length
  bool readable = false;  // the local file could be opened
};

bool is_escrow(const ContentProbe& probe) {
  return probe.length() >= kMinEscrowLength && (probe.zero_in_head() || !probe.valid_utf8());
}

// Reads the member as far as its verdict needs: the whole content for the
// encrypted-content test of a Lua file, and side by side with local while both
// agree when local has the member's declared length. A read error in the member
// ends its content there. Whether local can be read is learnt by opening it.
MemberVerdict read_member(zip::ZipMember& member, bool lua, const LocalFile* local, Buffers& buffers) {
  MemberVerdict verdict;
  ContentProbe probe;
  std::optional<fs::InputFile> local_file;
  if (local != nullptr) {
    if (auto opened = fs::InputFile::open(local->path)) {
      verdict.readable = true;
      if (member.size() == local->length) local_file.emplace(std::move(*opened));
    }
  }
  bool comparing = local_file.has_value();
  std::uint64_t matched = 0;
  bool probing = lua;
  if (comparing || probing) buffers.fit(member.size());
  while (comparing || probing) {
    auto n = member.read(buffers.member);
    if (!n || *n == 0) break;
    if (probing) {
      probe.take(std::string_view(buffers.member.data(), *n));
      // Nothing that follows can undo these marks.
      probing = !(probe.length() >= kMinEscrowLength && (probe.zero_in_head() || probe.known_invalid_utf8()));
    }
    if (comparing) {
      auto got = local_file->read_full(std::span<char>(buffers.local.data(), *n));
      if (!got) {
        verdict.readable = false;
        comparing = false;
      } else if (*got != *n || std::memcmp(buffers.member.data(), buffers.local.data(), *n) != 0) {
        comparing = false;
      } else {
        matched += *n;
      }
    }
  }
  // Equal as far as the member went, and the member went as far as the local
  // file's listed length (which is also its declared size).
  verdict.same = comparing && matched == local->length;
  verdict.escrow = lua && is_escrow(probe);
  return verdict;
}

// The segment of path before its first "/" (all of it when it has none).
std::string_view first_segment(std::string_view path) { return path.substr(0, path.find('/')); }

std::string_view last_segment(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// What the comparison does with a member's path: compares it, only lists it
// when it is an SQL file (members outside every compared folder still list
// their SQL files), or passes over it.
enum class Placement : std::uint8_t { Skipped, SqlOnly, Compared };

// folders: the resource folders' names; each is one segment.
Placement place(std::string_view path, CompareMode mode, const std::unordered_set<std::string_view>& folders) {
  const std::string_view first = first_segment(path);
  const bool sql = lower_case_ends_with(path, ".sql");
  if (mode == CompareMode::Single) {
    if (!first.starts_with("[")) return Placement::Compared;
    return sql ? Placement::SqlOnly : Placement::Skipped;
  }
  if (path.find('/') != std::string_view::npos && folders.contains(first)) return Placement::Compared;
  if (first.starts_with("[") || path.find('/') == std::string_view::npos)
    return sql ? Placement::SqlOnly : Placement::Skipped;
  return Placement::Skipped;
}

// What one member comes to, decided on whichever thread read it.
struct MemberOutcome {
  Placement placement = Placement::Skipped;
  std::string path;
  FileCategory category = FileCategory::Regular;
  bool config = false;
  bool sql = false;  // its file name ends with ".sql"
  MemberVerdict verdict;
  std::uint64_t size = 0;
  LocalFile* installed = nullptr;  // listed under the same key, whether or not it can be read
};

// Every member's outcome, read on several threads in pieces of members, each
// piece with its own read-ahead window and buffers. Only lookups touch the
// installed files' table here.
class MemberPass {
 public:
  MemberPass(const zip::ZipArchive& archive, const std::optional<std::string>& root, CompareMode mode,
             const std::unordered_set<std::string_view>& folders, LocalFiles& local)
      : archive_(archive),
        root_(root),
        mode_(mode),
        folders_(folders),
        local_(local),
        outcomes_(archive.member_count()) {}

  std::vector<MemberOutcome>& run() {
    parallel_for((outcomes_.size() + kMembersPerPiece - 1) / kMembersPerPiece,
                 [this](std::size_t piece) { read_piece(piece); });
    return outcomes_;
  }

 private:
  void read_piece(std::size_t piece) {
    zip::ReadWindow window;
    Buffers buffers;
    std::string normalized;  // buffers kept from member to member
    std::string low;
    const std::size_t end = std::min((piece + 1) * kMembersPerPiece, outcomes_.size());
    for (std::size_t i = piece * kMembersPerPiece; i < end; ++i) {
      auto member = archive_.open_member(i, window);
      if (!member || member->is_folder()) continue;
      const std::string_view path = archive_path(member->name(), root_, normalized);
      if (path.empty()) continue;
      MemberOutcome& o = outcomes_[i];
      o.placement = place(path, mode_, folders_);
      if (o.placement == Placement::Skipped) continue;
      o.path = std::string(path);
      if (o.placement == Placement::SqlOnly) continue;

      to_lower_full(path, low);
      const std::string_view file = last_segment(low);
      o.config = is_compared_config(low, file);
      o.sql = file.ends_with(".sql");
      o.installed = local_.find(path);
      o.verdict = read_member(*member, file.ends_with(".lua"), o.installed, buffers);
      o.category = compared_category(file, o.verdict.escrow, o.config);
      o.size = member->size();
    }
  }

  const zip::ZipArchive& archive_;
  const std::optional<std::string>& root_;
  CompareMode mode_;
  const std::unordered_set<std::string_view>& folders_;
  LocalFiles& local_;
  std::vector<MemberOutcome> outcomes_;  // one per member, each written by one piece
};

// Fills the lists of out from the outcomes, in member order, and marks the
// installed files that a compared member matched.
void collect(std::vector<MemberOutcome>& outcomes, AlienComparison& out) {
  for (MemberOutcome& o : outcomes) {
    if (o.placement == Placement::Skipped) continue;
    if (o.placement == Placement::SqlOnly) {
      out.sql_files.push_back(std::move(o.path));
      continue;
    }
    LocalFile* installed = o.installed;
    if (installed != nullptr) {
      installed->matched = true;
      installed->access = o.verdict.readable ? LocalFile::Access::Readable : LocalFile::Access::Unreadable;
      // A file that cannot be read counts as not installed.
      if (!o.verdict.readable) installed = nullptr;
    }
    if (o.verdict.escrow) out.escrow_files.push_back(o.path);
    if (o.sql) out.sql_files.push_back(o.path);
    if (installed == nullptr) {
      out.new_files.push_back({std::move(o.path), o.category, o.size, 0, FileStatus::New});
    } else if (o.verdict.same) {
      out.unchanged.push_back({std::move(o.path), o.category, o.size, o.size, FileStatus::Unchanged});
    } else if (o.config) {
      out.config_conflicts.push_back(
          {std::move(o.path), FileCategory::Config, o.size, installed->length, FileStatus::ConfigConflict});
    } else {
      out.modified.push_back({std::move(o.path), o.category, o.size, installed->length, FileStatus::Modified});
    }
  }
}

void finish(AlienComparison& out) {
  out.total_files = static_cast<std::uint32_t>(out.unchanged.size() + out.modified.size() + out.new_files.size() +
                                               out.config_conflicts.size());
  ComparisonSummary& s = out.summary;
  s.unchanged_count = static_cast<std::uint32_t>(out.unchanged.size());
  s.modified_count = static_cast<std::uint32_t>(out.modified.size());
  s.new_count = static_cast<std::uint32_t>(out.new_files.size());
  s.deleted_count = static_cast<std::uint32_t>(out.deleted.size());
  s.config_conflict_count = static_cast<std::uint32_t>(out.config_conflicts.size());
  s.escrow_count = static_cast<std::uint32_t>(out.escrow_files.size());
  s.sql_count = static_cast<std::uint32_t>(out.sql_files.size());
}

}  // namespace

std::expected<AlienComparison, std::string> compare_zip_with_server(const std::string& zip_path,
                                                                    const std::string& resources_dir) {
  std::expected<ZipAnalysis, std::string> analysis = analyze_zip(zip_path);
  if (!analysis) return std::unexpected(std::move(analysis.error()));

  AlienComparison out;
  out.script_slug = comparison_slug(*analysis);
  out.zip_path = zip_path;
  out.local_path = resources_dir;

  const CompareMode mode = compare_mode(*analysis);
  LocalFiles local;
  // One walk of the resources folder finds every compared folder.
  const std::vector<std::string> names = compared_folder_names(*analysis, mode);
  const std::unordered_map<std::string, std::string> installed =
      find_script_folders_named(std::filesystem::path(resources_dir), names, 0);
  for (const std::string& name : names) {
    const auto folder = installed.find(name);
    if (folder == installed.end()) {
      if (mode == CompareMode::Multi) out.new_resources.push_back(name);
      continue;
    }
    local.add_folder(std::filesystem::path(folder->second), mode == CompareMode::Multi ? name + "/" : std::string());
  }

  std::optional<std::string> root;
  {
    auto first = open_archive(zip_path);
    if (!first) return std::unexpected(std::move(first.error()));
    root = archive_root_folder(*first);
  }
  auto archive = open_archive(zip_path, {.cannot_open = "Cannot reopen ZIP"});
  if (!archive) return std::unexpected(std::move(archive.error()));

  // Views into analysis->resource_folders.
  const std::unordered_set<std::string_view> folders(analysis->resource_folders.begin(),
                                                     analysis->resource_folders.end());
  {
    MemberPass pass(*archive, root, mode, folders, local);
    collect(pass.run(), out);
  }

  for (LocalFile& file : local.files()) {
    if (file.matched || !file.readable()) continue;
    out.deleted.push_back({file.key, FileCategory::Regular, 0, file.length, FileStatus::Deleted});
  }
  finish(out);
  return out;
}

}  // namespace kestravon
