/*
 * Indexes the folders that directly hold a manifest, keyed by their path with a trailing slash,
 * then picks the script's own folder among the outermost ones. outer_folder_of tries a name's
 * folder prefixes shortest first, so the outermost manifest folder answers. foreign_owner reports
 * that folder unless it is the script's own.
 */
#include "zip_ops/resource_members.h"

#include <unordered_set>

#include "platform/fs/path_rules.h"
#include "platform/text/lower_case.h"

namespace kestravon {

ResourceMembers::ResourceMembers(const zip::ZipArchive& archive, const std::string& script) {
  for (std::size_t i = 0; i < archive.member_count(); ++i) {
    const std::string& raw = archive.entry(i).name;
    if (!lower_case_ends_with(raw, "fxmanifest.lua") && !lower_case_ends_with(raw, "__resource.lua")) continue;
    if (!archive.open_member(i)) continue;
    const std::string name = normalize_member_name(raw);
    const std::size_t last = name.rfind('/');
    // A manifest at the archive's root, or right after a leading slash, has no folder name to
    // take.
    if (last == std::string::npos || last == 0) continue;
    // Example: "pack/a/fxmanifest.lua" has last 6 and before 4, so segment is "a" and the key is
    // "pack/a/".
    const std::size_t before = name.rfind('/', last - 1);
    const std::size_t start = before == std::string::npos ? 0 : before + 1;
    std::string segment = name.substr(start, last - start);
    if (segment.starts_with("[") || !is_plain_component(segment)) continue;
    folders_.emplace(name.substr(0, last + 1), std::move(segment));
  }
  // Which is the script's is decided among the outermost folders only: one
  // inside another is part of it.
  std::unordered_set<std::string> names;
  for (const auto& [path, name] : folders_) {
    if (!outer_folder_of(path)) names.insert(name);
  }
  if (names.contains(script)) {
    own_ = script;
  } else if (names.size() == 1) {
    own_ = *names.begin();
  }
}

const std::string* ResourceMembers::outer_folder_of(std::string_view name) const {
  if (folders_.empty()) return nullptr;
  std::string prefix;
  // Every "/" but a last one that ends name: a folder is not inside itself.
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos && slash + 1 < name.size();
       slash = name.find('/', slash + 1)) {
    prefix.assign(name.substr(0, slash + 1));
    if (const auto it = folders_.find(prefix); it != folders_.end()) return &it->second;
  }
  return nullptr;
}

std::optional<std::string> ResourceMembers::foreign_owner(std::string_view name) const {
  const std::string* owner = outer_folder_of(name);
  // With no own resource chosen, every member inside some resource folder counts as foreign.
  if (owner == nullptr || (own_ && *owner == *own_)) return std::nullopt;
  return *owner;
}

}  // namespace kestravon
