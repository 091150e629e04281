/*
 * Walks a folder tree without recursion, keeping a stack of Frames. Each Frame holds one folder's
 * stream, its entries read in full, and a cursor into them. A single relative_ string is cut back
 * to a frame's prefix before each entry is appended, which is why a WalkEntry's views last only
 * for its visit. Each entry carries its parent's descriptor, so open() and size() can use *at
 * calls. Folders past kMaxHeldDescriptors keep no descriptor, and their entries go by full path.
 * With contents_first, a folder's visit waits until its frame is popped.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

#include "platform/fs/posix_dir.h"
#include "platform/fs/tree_walk.h"
#include "platform/os_error.h"

namespace kestravon::fs {

namespace {

// Folders deeper than this give up their descriptor once listed and their
// entries are reached by full path, so a very deep tree cannot exhaust descriptors.
constexpr std::uint32_t kMaxHeldDescriptors = 64;

struct Frame {
  posix::DirStream dir;
  std::vector<DirEntry> entries;
  std::size_t next = 0;
  // For example, a folder "src/lib" has relative_length 7.
  std::size_t relative_length = 0;  // the folder's own relative path is that prefix
  std::uint32_t depth = 0;          // the folder's own depth
  std::string name;                 // the folder's own name
};

}  // namespace

class TreeWalker {
 public:
  TreeWalker(const std::filesystem::path& root, const WalkOptions& options,
             const std::function<bool(const WalkEntry&)>& visit)
      : root_(root.native()), options_(options), visit_(visit) {}

  bool run() {
    // A root that names nothing, or cannot be opened, yields nothing but is not a failure, so true
    // is answered.
    if (!posix::names_a_file(root_)) return true;
    posix::DirStream dir = posix::open_dir(root_.c_str());
    if (!dir.is_open()) return true;
    const std::string root_name = std::filesystem::path(root_).filename().native();
    if (options_.include_root && !options_.contents_first && !visit_root(root_name)) return false;
    // A max_depth of 0 visits the root alone; its contents are never listed.
    if (!options_.max_depth || *options_.max_depth > 0) {
      Frame frame;
      frame.entries = posix::read_entries(dir);
      frame.dir = std::move(dir);
      stack_.push_back(std::move(frame));
      if (!drain()) return false;
    }
    if (options_.include_root && options_.contents_first && !visit_root(root_name)) return false;
    return true;
  }

 private:
  bool visit_root(const std::string& name) { return visit_(WalkEntry(root_, {}, name, EntryKind::Directory, 0, -1)); }

  bool visit(std::string_view name, EntryKind kind, std::uint32_t depth, int parent_fd) {
    return visit_(WalkEntry(root_, relative_, name, kind, depth, parent_fd));
  }

  // Full path of the current relative path, for folders that hold no descriptor.
  std::string full_path() const { return (std::filesystem::path(root_) / relative_).native(); }

  bool drain() {
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next == top.entries.size()) {
        // top is moved out before pop_back, since the pop would otherwise destroy the frame being
        // finished.
        Frame done = std::move(top);
        stack_.pop_back();
        if (stack_.empty()) return true;  // the root: visited by run()
        // Cutting relative_ back to the finished folder's own path lets its deferred visit report
        // that path. The parent's descriptor is used, which is -1 when the parent is held by full
        // path.
        relative_.resize(done.relative_length);
        if (options_.contents_first && !visit(done.name, EntryKind::Directory, done.depth, stack_.back().dir.fd())) {
          return false;
        }
        continue;
      }
      const DirEntry& entry = top.entries[top.next++];
      relative_.resize(top.relative_length);
      // The root's entries get no leading "/": for example, "x.c" under "src" (length 3) becomes
      // "src/x.c".
      if (top.relative_length != 0) relative_ += '/';
      relative_ += entry.name;
      const std::uint32_t depth = top.depth + 1;
      const int parent_fd = top.dir.fd();
      // With max_depth 2, a folder at depth 1 is entered, while one at depth 2 is visited but not
      // entered.
      const bool enter = entry.kind == EntryKind::Directory && (!options_.max_depth || depth < *options_.max_depth);
      // Only a folder that is about to be entered with contents_first set waits here; it is
      // visited once its frame is popped.
      if (!enter || !options_.contents_first) {
        if (!visit(entry.name, entry.kind, depth, parent_fd)) return false;
      }
      if (!enter) continue;

      // The name is opened relative to the parent's descriptor when the parent kept one, otherwise
      // by full path; in both cases a link at the name is not entered.
      posix::DirStream sub = parent_fd >= 0 ? posix::open_subdir_nofollow(parent_fd, entry.name.c_str())
                                            : posix::open_subdir_nofollow(AT_FDCWD, full_path().c_str());
      if (!sub.is_open()) {
        // This folder was not visited yet in contents_first mode, so it is visited now even though
        // it yields no entries.
        if (options_.contents_first && !visit(entry.name, entry.kind, depth, parent_fd)) return false;
        continue;
      }
      Frame frame;
      frame.entries = posix::read_entries(sub);
      // From depth 64 on, sub closes at the end of this pass once its entries are read, leaving
      // frame.dir's fd() at -1. For example, a folder at depth 64 keeps no descriptor, and its
      // depth-65 entries are reached through full_path().
      if (depth < kMaxHeldDescriptors) frame.dir = std::move(sub);
      frame.relative_length = relative_.size();
      frame.depth = depth;
      frame.name = entry.name;
      stack_.push_back(std::move(frame));  // invalidates top and entry
    }
    return true;
  }

  // These refer to walk_tree's arguments, which outlive the walker.
  const std::string& root_;
  const WalkOptions& options_;
  const std::function<bool(const WalkEntry&)>& visit_;
  std::vector<Frame> stack_;
  std::string relative_;
};

std::filesystem::path WalkEntry::path() const {
  if (relative_.empty()) return std::filesystem::path(root_);
  return std::filesystem::path(root_) / relative_;
}

std::expected<InputFile, std::string> WalkEntry::open() const {
  // name_ is a view with no terminating NUL, so it is copied into a std::string before it goes to
  // openat.
  int fd = parent_fd_ >= 0 ? openat(parent_fd_, std::string(name_).c_str(), O_RDONLY | O_CLOEXEC)
                           : ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error_text_errno());
  return InputFile(fd);
}

std::optional<std::uint64_t> WalkEntry::size() const {
  struct stat st;
  int rc = parent_fd_ >= 0 ? fstatat(parent_fd_, std::string(name_).c_str(), &st, AT_SYMLINK_NOFOLLOW)
                           : lstat(path().c_str(), &st);
  if (rc != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool walk_tree(const std::filesystem::path& root, const WalkOptions& options,
               const std::function<bool(const WalkEntry&)>& visit) {
  return TreeWalker(root, options, visit).run();
}

}  // namespace kestravon::fs
