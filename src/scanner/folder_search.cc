/*
 * Three depth-first walks share one pattern: each checks the depth limit and marks the folder in a
 * per-search identity set before listing it, then passes over non-folders and skipped names.
 * collect_below gathers resource folders and recurses only into folders without a manifest.
 * find_below answers the first folder whose name matches; it tests the name before the manifest,
 * so a resource folder with the wanted name is still answered. NamedSearch runs the same walk for
 * several names and goes on until all of them are found. Each public entry point builds a fresh
 * identity set, so marks never carry over from one search to another.
 */
#include "scanner/folder_search.h"

#include <array>

#include "platform/fs/dir_listing.h"
#include "platform/fs/folder_identity.h"
#include "platform/text/lossy_path.h"

namespace kestravon {

namespace {

// Depth of the deepest call that still lists its folder.
constexpr std::uint32_t kMaxDepth = 8;

// Marks folder as entered by this search; false when it was already (a link
// loop, or a second link to the same folder). A folder whose identity cannot
// be read is entered: its listing will fail the same way.
bool first_entry(const std::filesystem::path& folder, fs::FolderIdentitySet& entered) {
  // Treating a missing identity as a first entry means such a folder is never recorded, so it is
  // listed again each time it is reached.
  const std::optional<fs::FolderIdentity> id = fs::folder_identity(folder);
  return !id || entered.insert(*id).second;
}

void collect_below(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found, std::uint32_t depth,
                   fs::FolderIdentitySet& entered) {
  // The depth test comes before the mark, so a folder too deep to list is not marked as entered;
  // starting at depth 0, folders at depths 0 through 8 are listed, and a subfolder at depth 9
  // returns at once.
  if (depth > kMaxDepth || !first_entry(folder, entered)) return;
  std::optional<std::vector<fs::DirEntry>> entries = fs::list_dir(folder);
  if (!entries) return;
  for (const fs::DirEntry& entry : *entries) {
    if (!fs::is_subfolder(folder, entry) || is_skipped_folder_name(entry.name)) continue;
    std::filesystem::path sub = folder / entry.name;
    // A resource folder is recorded but not descended into, so a resource nested inside another
    // resource is never found.
    if (has_resource_manifest(sub)) {
      found.push_back(std::move(sub));
    } else {
      collect_below(sub, found, depth + 1, entered);
    }
  }
}

std::optional<std::string> find_below(const std::filesystem::path& root, const std::string& wanted, std::uint32_t depth,
                                      fs::FolderIdentitySet& entered) {
  if (depth > kMaxDepth || !first_entry(root, entered)) return std::nullopt;
  std::optional<std::vector<fs::DirEntry>> entries = fs::list_dir(root);
  if (!entries) return std::nullopt;
  for (const fs::DirEntry& entry : *entries) {
    if (!fs::is_subfolder(root, entry) || is_skipped_folder_name(entry.name)) continue;
    std::filesystem::path sub = root / entry.name;
    // The name is compared before the manifest test, so a resource folder named wanted is
    // answered, while resource folders with other names are passed over at the next line.
    if (lossy_path_text(std::string_view(entry.name)) == wanted) return lossy_path_text(sub);
    if (has_resource_manifest(sub)) continue;
    if (std::optional<std::string> hit = find_below(sub, wanted, depth + 1, entered)) return hit;
  }
  return std::nullopt;
}

// The walk of find_below for many names: it goes on where one search would
// stop, so the first hit of each name comes in the order its own search
// meets it; it ends once every name is found.
class NamedSearch {
 public:
  explicit NamedSearch(const std::vector<std::string>& wanted) {
    // Repeated names in wanted share one key, so left_ counts distinct names only.
    for (const std::string& name : wanted) pending_.emplace(name, false);
    left_ = pending_.size();
  }

  void walk(const std::filesystem::path& root, std::uint32_t depth) {
    if (left_ == 0 || depth > kMaxDepth || !first_entry(root, entered_)) return;
    std::optional<std::vector<fs::DirEntry>> entries = fs::list_dir(root);
    if (!entries) return;
    for (const fs::DirEntry& entry : *entries) {
      if (!fs::is_subfolder(root, entry) || is_skipped_folder_name(entry.name)) continue;
      std::filesystem::path sub = root / entry.name;
      // Only the first hit of each name counts; a later folder with a name already found is
      // ignored, as find_below would have stopped at its first hit.
      if (const auto it = pending_.find(lossy_path_text(std::string_view(entry.name)));
          it != pending_.end() && !it->second) {
        it->second = true;
        found_.emplace(it->first, lossy_path_text(sub));
        if (--left_ == 0) return;
      }
      // Unlike find_below, the walk goes on into a folder that just matched, since other names may
      // lie below it; resource folders are still not entered.
      if (has_resource_manifest(sub)) continue;
      walk(sub, depth + 1);
      // A hit deeper down may have found the last name, so the loop must stop here too instead of
      // listing further siblings.
      if (left_ == 0) return;
    }
  }

  // Moves the result out, so it is meant to be called once, after walk.
  std::unordered_map<std::string, std::string> take() { return std::move(found_); }

 private:
  std::unordered_map<std::string, bool> pending_;  // name -> found already
  std::size_t left_ = 0;
  std::unordered_map<std::string, std::string> found_;
  fs::FolderIdentitySet entered_;
};

}  // namespace

bool is_skipped_folder_name(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kToolFolders = {"node_modules", "__pycache__", "dist", "build",
                                                                   "cache"};
  // A leading dot also covers the "." and ".." entries; an empty name is not skipped.
  if (!name.empty() && name.front() == '.') return true;
  for (std::string_view skipped : kToolFolders) {
    if (name == skipped) return true;
  }
  return false;
}

bool has_resource_manifest(const std::filesystem::path& folder) {
  return fs::exists(folder / "fxmanifest.lua") || fs::exists(folder / "__resource.lua");
}

void collect_resources(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found,
                       std::uint32_t depth) {
  // A fresh set for each call, so two calls over overlapping trees both enter the folders they
  // share.
  fs::FolderIdentitySet entered;
  collect_below(folder, found, depth, entered);
}

std::optional<std::string> find_script_folders(const std::filesystem::path& root, const std::string& wanted,
                                               std::uint32_t depth) {
  fs::FolderIdentitySet entered;
  return find_below(root, wanted, depth, entered);
}

std::unordered_map<std::string, std::string> find_script_folders_named(const std::filesystem::path& root,
                                                                       const std::vector<std::string>& wanted,
                                                                       std::uint32_t depth) {
  NamedSearch search(wanted);
  search.walk(root, depth);
  return search.take();
}

std::optional<std::string> find_resource_folder(const std::filesystem::path& root, const std::string& wanted,
                                                std::uint32_t depth) {
  return find_script_folders(root, wanted, depth);
}

}  // namespace kestravon
