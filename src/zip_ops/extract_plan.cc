#include "zip_ops/extract_plan.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/fs/path_rules.h"
#include "platform/text/text_hash.h"
#include "zip_ops/archive_paths.h"

namespace kestravon {
namespace {

class FolderIndex {
 public:
  explicit FolderIndex(ExtractPlan& plan) : plan_(plan) {
    plan_.folders.assign(1, std::string());
    plan_.parents.assign(1, 0);
    index_.emplace(std::string(), 0);
  }

  // The index of folder rel ("" = the target), adding it and its parents.
  std::uint32_t intern(std::string_view rel) {
    // Members come grouped by folder.
    if (rel == plan_.folders[last_]) return last_;
    last_ = find_or_add(rel);
    return last_;
  }

  [[nodiscard]] bool contains(std::string_view rel) const { return index_.find(rel) != index_.end(); }

 private:
  std::uint32_t find_or_add(std::string_view rel) {
    if (const auto it = index_.find(rel); it != index_.end()) return it->second;
    const std::size_t slash = rel.rfind('/');
    const std::uint32_t parent =
        find_or_add(slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash));
    const auto id = static_cast<std::uint32_t>(plan_.folders.size());
    plan_.folders.emplace_back(rel);
    plan_.parents.push_back(parent);
    index_.emplace(std::string(rel), id);
    return id;
  }

  ExtractPlan& plan_;
  TextMap<std::uint32_t> index_;
  std::uint32_t last_ = 0;
};

std::string_view without_trailing_slashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

ExtractPlan plan_extraction(const zip::ZipArchive& archive, const std::optional<std::string>& root,
                            const ResourceMembers* scope, const ChoosePlace* choose) {
  ExtractPlan plan;
  plan.members.resize(archive.member_count());
  FolderIndex folders(plan);
  std::unordered_set<std::string_view> files;  // views into plan.members, which no longer grows
  files.reserve(archive.member_count());
  std::size_t written = 0;               // file members written so far
  std::vector<std::size_t> loose_files;  // by member index
  for (std::size_t i = 0; i < archive.member_count(); ++i) {
    const zip::MemberEntry& entry = archive.entry(i);
    PlannedMember& m = plan.members[i];
    m.is_folder = entry.is_folder;
    std::string normalized;
    const std::string_view name = normalized_member_name(entry.name, normalized);
    std::string unused;  // name is normalised already
    m.rel = std::string(archive_path(name, root, unused));
    if (scope != nullptr) {
      if (std::optional<std::string> owner = scope->foreign_owner(name)) {
        if (!m.is_folder)
          plan.refused.push_back({m.rel.empty() ? std::string(name) : std::move(m.rel), written, std::move(owner)});
        m.rel.clear();
        continue;
      }
    }
    if (m.rel.empty() || !is_plain_relative_path(m.rel)) {
      if (!m.is_folder)
        plan.refused.push_back({m.rel.empty() ? std::string(name) : std::move(m.rel), written, std::nullopt});
      m.rel.clear();
      continue;
    }
    // "a//b" and "./a" land where the system resolves them, which no chosen
    // path names: such a member is written at its path as it always is.
    const MemberPlace place = choose != nullptr && is_clean_relative_path(without_trailing_slashes(m.rel))
                                  ? (*choose)(m.rel)
                                  : MemberPlace::AtItsPath;
    if (place == MemberPlace::Skip) {
      // Nothing of it is written, so it cannot depend on another member.
      if (m.is_folder) {
        m.rel.clear();
      } else {
        m.check_only = true;
      }
      continue;
    }
    if (!m.is_folder) ++written;
    if (!plan.independent) continue;
    std::string_view path = m.rel;
    if (m.is_folder) {
      while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    }
    // "a//b", "./a" and "a/." name what "a/b" and "a" name: left to the
    // one-by-one extraction, which writes them as the system resolves them.
    if (path.empty() || !is_clean_relative_path(path)) {
      plan.independent = false;
      continue;
    }
    if (m.is_folder) {
      m.folder = folders.intern(path);
      continue;
    }
    const std::size_t slash = path.rfind('/');
    m.name_at = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view parent = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    if (place == MemberPlace::Loose) {
      // No folder is made for it, yet none of its folders may be a file.
      m.loose = true;
      loose_files.push_back(i);
    } else {
      m.folder = folders.intern(parent);
    }
    if (!files.insert(m.rel).second) plan.independent = false;
  }
  std::unordered_set<std::string_view> loose_folders;
  for (const std::size_t i : loose_files) {
    const std::string_view rel = plan.members[i].rel;
    for (std::size_t slash = rel.find('/'); slash != std::string_view::npos; slash = rel.find('/', slash + 1))
      loose_folders.insert(rel.substr(0, slash));
  }
  if (plan.independent) {
    for (const std::string_view file : files) {
      if (folders.contains(file) || loose_folders.contains(file)) {
        plan.independent = false;
        break;
      }
    }
  }
  if (!plan.independent) {
    plan.folders.clear();
    plan.parents.clear();
    place_at_their_paths(plan);
  }
  return plan;
}

void place_at_their_paths(ExtractPlan& plan) {
  for (PlannedMember& m : plan.members) m.loose = false;
}

std::string loose_name(std::size_t index) { return "m" + std::to_string(index); }

}  // namespace kestravon
