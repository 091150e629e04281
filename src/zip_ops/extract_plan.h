// Internal to zip_ops: where each member of an archive lands under the
// extraction target, worked out from the central directory alone, and whether
// the members can be written independently of one another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip/zip_reader.h"
#include "zip_ops/extract.h"
#include "zip_ops/resource_members.h"

namespace kestravon {

struct PlannedMember {
  std::string rel;  // path under the target; empty when the member writes nothing
  bool is_folder = false;
  bool check_only = false;   // a file read through and checked, not written; rel names it in a failure
  std::uint32_t folder = 0;  // index in ExtractPlan::folders: a folder member's own, a file's parent
  std::size_t name_at = 0;   // a file's own name is rel.substr(name_at)
  [[nodiscard]] std::string_view name() const { return std::string_view(rel).substr(name_at); }
};

struct ExtractPlan {
  std::vector<PlannedMember> members;  // one per archive member, in member order
  // Folders the members need, relative, parents before children; [0] is the
  // target itself (""). Filled only when independent.
  std::vector<std::string> folders;
  std::vector<std::uint32_t> parents;  // parents[i] is folders[i]'s parent (0 for 0)
  // Every path is plain (no empty or "." component), no file comes twice and no
  // file lies where a folder goes: then the order of the writes cannot change
  // what the target ends up holding.
  bool independent = true;
  // File members whose path is not plain relative or that belong to another
  // resource than scope's script, in member order.
  std::vector<RefusedMember> refused;
};

// The plan of archive, whose root (archive_root_folder) is root. With a scope,
// the members of other resources are left out. With wanted, the files it
// does not want are only checked, and the folder members it does not want
// are not made.
[[nodiscard]] ExtractPlan plan_extraction(const zip::ZipArchive& archive, const std::optional<std::string>& root,
                                          const ResourceMembers* scope = nullptr, const WantedPath* wanted = nullptr);

}  // namespace kestravon
