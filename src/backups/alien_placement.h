// Internal to backups: putting the files that an archive apply chose in place,
// out of the private work folder the archive was extracted into. Merged texts
// are written, archive files moved (copied when read again later or when the
// move fails), and a work folder whose every file goes, each once, to a
// folder that does not exist yet is moved there whole, in one step, with the
// same outcome as moving its files one by one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kestravon {

// Resource name -> installed folder, in the order the folders were found.
class FolderMap {
 public:
  void add(const std::string& name, std::string folder) {
    if (index_.emplace(name, entries_.size()).second) entries_.emplace_back(name, std::move(folder));
  }
  [[nodiscard]] const std::string* find(const std::string& name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  [[nodiscard]] std::size_t position(const std::string& name) const { return index_.at(name); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, std::size_t> index_;  // name -> position in entries_
};

// Where the selected paths go.
struct PlacementTargets {
  bool single = true;  // every path lies below the one found folder
  std::string wanted;  // the detected script's name, "" for none
  FolderMap folders;   // not empty
  // Multi mode: the folder that receives resources not installed yet.
  std::optional<std::filesystem::path> new_folder_parent;
  // Multi mode: first segments whose folder in new_folder_parent was there
  // before this call and is not backed up; nothing is written into them.
  std::unordered_set<std::string> unbacked;
};

// The reason a selected path into an unbacked folder named name is skipped.
[[nodiscard]] std::string unbacked_folder_reason(const std::string& name);

struct PlacementTally {
  std::uint32_t applied = 0;
  std::uint32_t merged = 0;
  std::uint32_t skipped = 0;
  std::uint32_t failed = 0;
  // "<selected path>: <error>", in the order of the selection: every failed
  // path, and every path skipped because its folder is not backed up.
  std::vector<std::string> errors;
  std::size_t whole_folders = 0;  // work folders moved in one step
};

// Files the extraction kept outside the work folder's tree: the path each
// stands for, and where it lies.
struct KeptApart {
  std::vector<std::string> rels;
  std::vector<std::filesystem::path> at;
};

// Places each selected path in order, as the archive apply's choices say:
// a path that is not clean, or that goes into an unbacked folder, is skipped; a merged text replaces its file whole;
// else the extracted file at the path (in single mode also below the wanted
// name) is put in place, or the path is skipped when there is none. A path
// whose way passes through a linked folder is refused; a file that is a link
// is replaced, never written through. work must hold only what the
// extraction wrote; apart, what it kept outside. whole_folders off moves
// every file on its own.
[[nodiscard]] PlacementTally place_selected(const PlacementTargets& targets, const std::filesystem::path& work,
                                            const std::vector<std::string>& selected,
                                            const std::map<std::string, std::string>& merged_configs,
                                            bool whole_folders = true, const KeptApart& apart = {});

}  // namespace kestravon
