#include "zip_ops/analyze.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/fs/path_rules.h"
#include "platform/parallel_for.h"
#include "platform/text/lossy_path.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"
#include "platform/zip/zip_reader.h"
#include "zip_ops/archive_paths.h"
#include "zip_ops/archive_root.h"
#include "zip_ops/open_archive.h"
#include "zip_ops/resource_members.h"

namespace kestravon {
namespace {

constexpr std::size_t kEscrowProbeBytes = 128;
// Members per piece of work in the first pass: enough to pay for a piece's
// read-ahead window, few enough that the pieces spread over the threads.
constexpr std::size_t kMembersPerPiece = 512;

bool is_manifest_name(std::string_view lower) { return lower == "fxmanifest.lua" || lower == "__resource.lua"; }

// The first bytes of a ".lua" member are not plain text, or it begins with "CFX".
// A failed read counts as plain: the member is simply Regular.
bool looks_encrypted(zip::ZipMember& member) {
  char head[kEscrowProbeBytes];
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(member.size(), kEscrowProbeBytes));
  std::size_t have = 0;
  while (have < n) {
    auto got = member.read(std::span<char>(head + have, n - have));
    if (!got) return false;
    if (*got == 0) break;
    have += *got;
  }
  const std::string_view bytes(head, have);
  if (bytes.find('\0') != std::string_view::npos) return true;
  if (!is_valid_utf8(bytes)) return true;
  return bytes.size() >= 4 && bytes.starts_with("CFX");
}

FileCategory categorize(std::string_view r, zip::ZipMember& member) {
  if (is_manifest_name(r)) return FileCategory::Manifest;
  if (r.ends_with(".sql")) return FileCategory::Sql;
  if (r.find("config") != std::string_view::npos) return FileCategory::Config;
  if (r.ends_with("shared.lua") || r.ends_with("settings.lua") || r.ends_with("locales.lua"))
    return FileCategory::Config;
  if (r.ends_with(".json") && r.find("package") == std::string_view::npos) return FileCategory::Config;
  if (r.ends_with(".yaml") || r.ends_with(".yml")) return FileCategory::Config;
  if (r.ends_with(".lua")) return looks_encrypted(member) ? FileCategory::Escrow : FileCategory::Regular;
  return FileCategory::Regular;
}

// The first pass over every member: opened in member order within each piece,
// the pieces on several threads, each with its own read-ahead window. Only the
// first member that cannot be opened counts; pieces that lie wholly after a
// known failure are not read at all.
class FirstPass {
 public:
  FirstPass(const zip::ZipArchive& archive, const std::optional<std::string>& root)
      : archive_(archive), root_(root), entries_(archive.member_count()) {}

  void run() {
    parallel_for((entries_.size() + kMembersPerPiece - 1) / kMembersPerPiece,
                 [this](std::size_t piece) { place_piece(piece); });
  }

  // The reader's text for the first member that could not be opened, if any.
  [[nodiscard]] const std::optional<std::string>& failure() const { return first_failure_.failure(); }

  // One entry per member, in member order; the path is empty for a folder and
  // for a path that came out empty.
  [[nodiscard]] std::vector<ZipFileEntry>& entries() { return entries_; }

 private:
  void place_piece(std::size_t piece) {
    const std::size_t begin = piece * kMembersPerPiece;
    const std::size_t end = std::min(begin + kMembersPerPiece, entries_.size());
    zip::ReadWindow window;
    std::string normalized;  // buffers kept from member to member
    std::string lower;
    for (std::size_t i = begin; i < end; ++i) {
      if (i > first_failure_.index()) return;
      auto member = archive_.open_member(i, window);
      if (!member) {
        first_failure_.record(i, std::move(member.error()));
        return;
      }
      if (member->is_folder()) continue;
      const std::string_view path = archive_path(member->name(), root_, normalized);
      if (path.empty()) continue;
      to_lower_full(path, lower);
      entries_[i] = ZipFileEntry{std::string(path), member->size(), categorize(lower, *member)};
    }
  }

  const zip::ZipArchive& archive_;
  const std::optional<std::string>& root_;
  std::vector<ZipFileEntry> entries_;  // one per member, each written by one piece
  FirstFailure<std::string> first_failure_;
};

// The archive's file-name stem with every ".pack" removed, when the path has a file name.
std::optional<std::string> name_from_path(const std::string& zip_path) {
  const std::filesystem::path path(zip_path);
  const std::filesystem::path file = path.filename();
  if (file.empty() || file == "." || file == "..") return std::nullopt;
  const std::string stem = lossy_path_text(file.stem());
  // One pass over the stem as it is: removing an occurrence must not join the
  // text around it into a new one.
  constexpr std::string_view kPack = ".pack";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = stem.find(kPack, from)) != std::string::npos; from = at + kPack.size())
    out.append(stem, from, at - from);
  out.append(stem, from);
  return out;
}

// For each entry that names a file, the other resource that holds its member;
// and the script's own folder.
void find_owners(const zip::ZipArchive& archive, const std::vector<ZipFileEntry>& entries, const std::string& script,
                 ScriptAnalysis& out) {
  const ResourceMembers members(archive, script);
  out.own_folder = members.own();
  std::vector<std::optional<std::string>>& owners = out.foreign;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (archive.entry(i).is_folder || entries[i].path.empty()) continue;
    owners.push_back(members.foreign_owner(normalize_member_name(archive.entry(i).name)));
  }
}

// Fills analysis from the first pass's entries (one per member), in member order.
void collect(const zip::ZipArchive& archive, std::vector<ZipFileEntry>&& entries, ZipAnalysis& analysis) {
  std::size_t counts[5] = {};
  for (const ZipFileEntry& e : entries)
    if (!e.path.empty()) ++counts[static_cast<std::size_t>(e.category)];
  analysis.config_files.reserve(counts[static_cast<std::size_t>(FileCategory::Config)]);
  analysis.escrow_files.reserve(counts[static_cast<std::size_t>(FileCategory::Escrow)]);
  analysis.sql_files.reserve(counts[static_cast<std::size_t>(FileCategory::Sql)]);
  analysis.regular_files.reserve(counts[static_cast<std::size_t>(FileCategory::Regular)]);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (archive.entry(i).is_folder) continue;
    analysis.total_size += archive.entry(i).uncompressed_size;
    const ZipFileEntry& e = entries[i];
    if (e.path.empty()) continue;
    switch (e.category) {
      case FileCategory::Config:
        analysis.config_files.push_back(e.path);
        break;
      case FileCategory::Escrow:
        analysis.escrow_files.push_back(e.path);
        break;
      case FileCategory::Sql:
        analysis.sql_files.push_back(e.path);
        break;
      case FileCategory::Regular:
        analysis.regular_files.push_back(e.path);
        break;
      case FileCategory::Manifest:
        analysis.has_fxmanifest = true;
        break;
    }
  }
  std::erase_if(entries, [](const ZipFileEntry& e) { return e.path.empty(); });
  analysis.files = std::move(entries);
}

// analyze_zip; with a script, also the owners of the files (foreign_owners).
std::expected<ZipAnalysis, std::string> analyze(const std::string& zip_path, const std::string* script,
                                                ScriptAnalysis* owners) {
  auto archive = open_archive(zip_path, {.cannot_open = "Cannot open ZIP file", .invalid = "Invalid ZIP file"});
  if (!archive) return std::unexpected(std::move(archive.error()));

  ZipAnalysis analysis;
  analysis.zip_path = zip_path;
  const std::optional<std::string> root = archive_root_folder(*archive);
  {
    FirstPass pass(*archive, root);
    pass.run();
    if (const auto& failure = pass.failure()) return std::unexpected("Error reading ZIP entry: " + *failure);
    if (script != nullptr) find_owners(*archive, pass.entries(), *script, *owners);
    collect(*archive, std::move(pass.entries()), analysis);
  }

  // Resource folders come from a second reading of whatever is at the path now.
  auto folders = reread_resource_folders(zip_path, *archive);
  if (!folders) return std::unexpected(std::move(folders.error()));
  analysis.resource_folders = std::move(*folders);

  analysis.total_files = static_cast<std::uint32_t>(analysis.files.size());
  analysis.root_folder = root;
  if (!analysis.resource_folders.empty()) {
    analysis.detected_script = analysis.resource_folders.front();
  } else if (root && (root->empty() || !root->starts_with("["))) {
    analysis.detected_script = root;
  } else {
    analysis.detected_script = name_from_path(zip_path);
  }
  return analysis;
}

}  // namespace

std::expected<ZipAnalysis, std::string> analyze_zip(const std::string& zip_path) {
  return analyze(zip_path, nullptr, nullptr);
}

std::expected<ScriptAnalysis, std::string> analyze_zip_for_script(const std::string& zip_path,
                                                                  const std::string& script) {
  ScriptAnalysis out;
  auto analysis = analyze(zip_path, &script, &out);
  if (!analysis) return std::unexpected(std::move(analysis.error()));
  out.analysis = std::move(*analysis);
  return out;
}

}  // namespace kestravon
