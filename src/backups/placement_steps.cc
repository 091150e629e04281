#include "backups/placement_steps.h"

#include "platform/fs/path_rules.h"

namespace kestravon {
namespace {

constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

}  // namespace

// base joined with the relative path rel, as text.
std::string join_path_text(std::string_view base, std::string_view rel) {
  std::string out;
  out.reserve(base.size() + 1 + rel.size());
  out.append(base);
  if (!out.ends_with('/')) out += '/';
  out.append(rel);
  return out;
}

// True when path is folder or lies below it (as text).
bool path_text_within(std::string_view path, std::string_view folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

std::string parent_path_text(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

Planner::Planner(const PlacementTargets& targets, const WorkTree& tree,
                 const std::map<std::string, std::string>& merged)
    : targets_(targets), tree_(tree), merged_(merged), last_read_(tree.nodes().size(), kNever) {
  // Nothing lies below the wanted name unless the work folder holds a folder of that name.
  if (targets.single && !targets.wanted.empty()) {
    const auto folder = tree.find(targets.wanted);
    look_below_wanted_ = folder && tree.node(*folder).kind == fs::EntryKind::Directory;
  }
}

Step Planner::plan(std::size_t i, const std::string& s) {
  Step step;
  // "a//x", "./x" and the like are never joined: cut or joined they can leave the folder.
  if (!is_clean_relative_path(s)) return step;
  const auto merged = merged_.find(s);
  // A selected path that is not a merged text may read what is at s, or below the wanted name.
  std::optional<std::uint32_t> at, under;
  if (merged == merged_.end()) {
    at = tree_.find(s);
    if (look_below_wanted_) under = tree_.find(targets_.wanted + "/" + s);
    if (at) last_read_[*at] = i;
    if (under) last_read_[*under] = i;
  }
  if (!targets_.single) {
    const std::size_t slash = s.find('/');
    if (slash == std::string::npos) {
      step.kind = StepKind::Ignored;
      return step;
    }
    const std::string first = s.substr(0, slash);
    if (targets_.folders.find(first)) {
      step.mapping = static_cast<std::uint32_t>(targets_.folders.position(first));
      step.rel_at = static_cast<std::uint32_t>(slash + 1);
    } else if (!targets_.new_folder_parent) {
      step.kind = StepKind::NoParent;
      return step;
    } else if (targets_.unbacked.contains(first)) {
      step.kind = StepKind::Unbacked;
      return step;
    } else {
      // Written from the category folder, so a link in the new folder's place is found too.
      step.mapping = static_cast<std::uint32_t>(targets_.folders.entries().size());
    }
  }
  if (merged != merged_.end()) {
    step.kind = StepKind::Merged;
    step.text = &merged->second;
    return step;
  }
  step.kind = StepKind::Copy;
  if (at) {
    step.source = *at;
    step.direct = true;
  } else if (under) {
    step.source = *under;
  }
  return step;
}

}  // namespace kestravon
