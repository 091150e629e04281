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
  bool loose = false;        // a file written in the loose folder, under loose_name()
  std::uint32_t folder = 0;  // index in ExtractPlan::folders: a folder member's own, a file's parent
  std::size_t name_at = 0;   // a file's own name is rel.substr(name_at)
  [[nodiscard]] std::string_view name() const { return std::string_view(rel).substr(name_at); }
};

// The name of the file of member index in the loose folder.
[[nodiscard]] std::string loose_name(std::size_t index);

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
// the members of other resources are left out. With choose, the files it
// skips are only checked, the folder members it skips are not made, and the
// files it places Loose need no folder (while the plan is independent; else
// they go at their paths).
[[nodiscard]] ExtractPlan plan_extraction(const zip::ZipArchive& archive, const std::optional<std::string>& root,
                                          const ResourceMembers* scope = nullptr, const ChoosePlace* choose = nullptr);

// Puts every loose file of plan at its path after all, as when the target
// turns out to hold something already.
void place_at_their_paths(ExtractPlan& plan);

}  // namespace kestravon
