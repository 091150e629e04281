#include "zip_ops/analyze.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "platform/fs/path_rules.h"
#include "platform/text/lossy_path.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"
#include "platform/zip/zip_reader.h"
#include "zip_ops/archive_paths.h"
#include "zip_ops/archive_root.h"
#include "zip_ops/open_archive.h"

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

}  // namespace

std::expected<ZipAnalysis, std::string> analyze_zip(const std::string& zip_path) {
  auto archive = open_archive(zip_path, {.cannot_open = "Cannot open ZIP file", .invalid = "Invalid ZIP file"});
  if (!archive) return std::unexpected(std::move(archive.error()));

  ZipAnalysis analysis;
  analysis.zip_path = zip_path;
  const std::optional<std::string> root = archive_root_folder(*archive);
  for (std::size_t i = 0; i < archive->member_count(); ++i) {
    auto member = archive->open_member(i);
    if (!member) return std::unexpected("Error reading ZIP entry: " + member.error());
    if (member->is_folder()) continue;
    const std::string name = normalize_member_name(member->name());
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
  auto again = open_archive(zip_path, {.cannot_open = "Cannot reopen ZIP for resource detection"});
  if (!again) return std::unexpected(std::move(again.error()));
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
