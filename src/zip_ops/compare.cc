#include "zip_ops/compare.h"

#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/fs/input_file.h"
#include "platform/fs/path_rules.h"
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

// Buffers shared by every member of one comparison.
struct Buffers {
  std::vector<char> member = std::vector<char>(kChunk);
  std::vector<char> local = std::vector<char>(kChunk);
};

struct MemberVerdict {
  bool escrow = false;
  bool same = false;  // content equal to the local file's, byte for byte and in length
};

bool is_escrow(const ContentProbe& probe) {
  return probe.length() >= kMinEscrowLength && (probe.zero_in_head() || !probe.valid_utf8());
}

// Reads the member as far as its verdict needs: the whole content for the
// encrypted-content test of a Lua file, and side by side with local while both
// agree when local has the member's declared length. A read error in the member
// ends its content there. A local file that cannot be read is marked unreadable.
MemberVerdict read_member(zip::ZipMember& member, bool lua, LocalFile* local, Buffers& buffers) {
  MemberVerdict verdict;
  ContentProbe probe;
  std::optional<fs::InputFile> local_file;
  bool comparing = false;
  std::uint64_t matched = 0;
  if (local != nullptr && local->access != LocalFile::Access::Unreadable && member.size() == local->length) {
    if (auto opened = fs::InputFile::open(local->path)) {
      local->access = LocalFile::Access::Readable;
      local_file.emplace(std::move(*opened));
      comparing = true;
    } else {
      local->access = LocalFile::Access::Unreadable;
    }
  }
  bool probing = lua;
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
        local->access = LocalFile::Access::Unreadable;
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

// Members outside every compared folder still list their SQL files.
void note_sql_only(const std::string& path, AlienComparison& out) {
  if (to_lower_full(path).ends_with(".sql")) out.sql_files.push_back(path);
}

// folders: the resource folders' names; each is one segment.
bool is_compared(const std::string& path, CompareMode mode, const std::unordered_set<std::string_view>& folders,
                 AlienComparison& out) {
  const std::string_view first = first_segment(path);
  if (mode == CompareMode::Single) {
    if (!first.starts_with("[")) return true;
    note_sql_only(path, out);
    return false;
  }
  if (path.find('/') != std::string::npos && folders.contains(first)) return true;
  if (first.starts_with("[") || path.find('/') == std::string::npos) note_sql_only(path, out);
  return false;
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
  for (const std::string& name : compared_folder_names(*analysis, mode)) {
    std::optional<std::string> folder = find_script_folders(std::filesystem::path(resources_dir), name, 0);
    if (!folder) {
      if (mode == CompareMode::Multi) out.new_resources.push_back(name);
      continue;
    }
    local.add_folder(std::filesystem::path(*folder), mode == CompareMode::Multi ? name + "/" : std::string());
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
  Buffers buffers;
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < archive->member_count(); ++i) {
    auto member = archive->open_member(i);
    if (!member || member->is_folder()) continue;
    const std::string normalized = normalize_member_name(member->name());
    std::string path = strip_category_prefix(strip_root(normalized, root));
    if (path.empty()) continue;
    if (!is_compared(path, mode, folders, out)) continue;

    seen.insert(path);
    const std::string low = to_lower_full(path);
    const std::string_view file = last_segment(low);
    const bool config = is_compared_config(low, file);
    LocalFile* installed = local.find(path);
    const MemberVerdict verdict = read_member(*member, file.ends_with(".lua"), installed, buffers);
    if (installed != nullptr && !installed->readable()) installed = nullptr;
    const FileCategory category = compared_category(file, verdict.escrow, config);
    if (verdict.escrow) out.escrow_files.push_back(path);
    if (file.ends_with(".sql")) out.sql_files.push_back(path);

    const std::uint64_t size = member->size();
    if (installed == nullptr) {
      out.new_files.push_back({path, category, size, 0, FileStatus::New});
    } else if (verdict.same) {
      out.unchanged.push_back({path, category, size, size, FileStatus::Unchanged});
    } else if (config) {
      out.config_conflicts.push_back({path, FileCategory::Config, size, installed->length, FileStatus::ConfigConflict});
    } else {
      out.modified.push_back({path, category, size, installed->length, FileStatus::Modified});
    }
  }

  for (LocalFile& file : local.files()) {
    if (seen.contains(file.key) || !file.readable()) continue;
    out.deleted.push_back({file.key, FileCategory::Regular, 0, file.length, FileStatus::Deleted});
  }
  finish(out);
  return out;
}

}  // namespace kestravon
