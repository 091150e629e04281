#include "zip_ops/analyze.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "platform/text/lossy_path.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"
#include "platform/zip/zip_reader.h"
#include "zip_ops/archive_paths.h"

namespace kestravon {
namespace {

constexpr std::size_t kEscrowProbeBytes = 128;

bool is_manifest_name(std::string_view lower) { return lower == "fxmanifest.lua" || lower == "__resource.lua"; }

// The first bytes of a ".lua" member are not plain text, or it begins with "CFX".
// A failed read counts as plain: the member is simply Regular.
bool looks_encrypted(zip::ZipMember& member) {
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(member.size(), kEscrowProbeBytes));
  auto head = member.read_up_to(n);
  if (!head) return false;
  const std::string& bytes = *head;
  if (bytes.find('\0') != std::string::npos) return true;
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

// Folders that directly hold a manifest, anywhere in the archive, in order of first appearance.
std::vector<std::string> find_resource_folders(const zip::ZipArchive& archive) {
  std::vector<std::string> folders;
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < archive.member_count(); ++i) {
    const std::string name = normalize_member_name(archive.entry(i).name);
    const std::string lower = to_lower_full(name);
    if (!lower.ends_with("fxmanifest.lua") && !lower.ends_with("__resource.lua")) continue;
    if (!archive.open_member(i)) continue;
    const std::size_t last = name.rfind('/');
    if (last == std::string::npos) continue;
    const std::size_t before = name.rfind('/', last == 0 ? 0 : last - 1);
    const std::size_t start = (before == std::string::npos || before == last) ? 0 : before + 1;
    const std::string segment = name.substr(start, last - start);
    if (segment.starts_with("[")) continue;
    if (seen.insert(segment).second) folders.push_back(segment);
  }
  return folders;
}

}  // namespace

std::expected<ZipAnalysis, std::string> analyze_zip(const std::string& zip_path) {
  auto archive = zip::open_zip(zip_path);
  if (!archive) {
    const bool at_open = archive.error().stage == zip::OpenError::Stage::OpenFile;
    return std::unexpected((at_open ? "Cannot open ZIP file: " : "Invalid ZIP file: ") + archive.error().text);
  }

  ZipAnalysis analysis;
  analysis.zip_path = zip_path;
  std::optional<std::string> root;
  for (std::size_t i = 0; i < archive->member_count(); ++i) {
    auto member = archive->open_member(i);
    if (!member) return std::unexpected("Error reading ZIP entry: " + member.error());
    if (member->is_folder()) continue;
    const std::string name = normalize_member_name(member->name());
    if (!root) {
      const std::size_t slash = name.find('/');
      if (slash != std::string::npos) root = name.substr(0, slash);
    }
    std::string path = strip_category_prefix(strip_root(name, root));
    analysis.total_size += member->size();
    if (path.empty()) continue;

    const std::string r = to_lower_full(path);
    if (is_manifest_name(r)) analysis.has_fxmanifest = true;
    const FileCategory category = categorize(r, *member);
    switch (category) {
      case FileCategory::Config:
        analysis.config_files.push_back(path);
        break;
      case FileCategory::Escrow:
        analysis.escrow_files.push_back(path);
        break;
      case FileCategory::Sql:
        analysis.sql_files.push_back(path);
        break;
      case FileCategory::Regular:
        analysis.regular_files.push_back(path);
        break;
      case FileCategory::Manifest:
        break;
    }
    analysis.files.push_back(ZipFileEntry{std::move(path), member->size(), category});
  }

  // Resource folders come from a second reading of whatever is at the path now.
  auto again = zip::open_zip(zip_path);
  if (!again) {
    const bool at_open = again.error().stage == zip::OpenError::Stage::OpenFile;
    return std::unexpected((at_open ? "Cannot reopen ZIP for resource detection: " : "Invalid ZIP: ") +
                           again.error().text);
  }
  analysis.resource_folders = find_resource_folders(*again);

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

}  // namespace kestravon
