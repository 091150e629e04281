#include "backups/tree_copy.h"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "backups/file_copy.h"
#include "platform/os_error.h"
#include "platform/text/lossy_path.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

// Visits every entry below root in listing order, each folder before its
// contents, descending only into real folders. visit(entry, relative path,
// own status) answers false to stop the walk.
template <class Visit>
void walk_below(const stdfs::path& root, Visit&& visit) {
  struct Level {
    stdfs::directory_iterator it;
    stdfs::path relative;
  };
  std::vector<Level> stack;
  std::error_code ec;
  stdfs::directory_iterator first(root, ec);
  if (ec) return;
  stack.push_back({std::move(first), stdfs::path()});
  const stdfs::directory_iterator end;
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.it == end) {
      stack.pop_back();
      continue;
    }
    const stdfs::directory_entry entry = *level.it;
    stdfs::path relative = level.relative / entry.path().filename();
    level.it.increment(ec);
    if (ec) level.it = end;  // the rest of this listing cannot be read

    std::error_code status_ec;
    const stdfs::file_status status = entry.symlink_status(status_ec);
    if (status_ec) continue;
    if (!visit(entry, relative, status)) return;
    if (status.type() == stdfs::file_type::directory) {
      stdfs::directory_iterator child(entry.path(), ec);
      if (!ec) stack.push_back({std::move(child), std::move(relative)});
    }
  }
}

// Removes a link (or any non-folder) at path so a new entry can take its
// place without writing through it.
void clear_link_at(const stdfs::path& path) {
  std::error_code ec;
  if (stdfs::is_symlink(stdfs::symlink_status(path, ec))) stdfs::remove(path, ec);
}

}  // namespace

std::expected<CopyTally, CopyFailure> copy_tree(const stdfs::path& source, const stdfs::path& target,
                                                const std::function<bool(const stdfs::path&)>& skip) {
  CopyTally tally;
  std::optional<CopyFailure> failure;
  stdfs::path last_parent;
  walk_below(source, [&](const stdfs::directory_entry& entry, const stdfs::path& relative,
                         const stdfs::file_status& status) {
    if (skip && skip(relative)) return true;
    const stdfs::path to = target / relative;
    std::error_code ec;
    if (status.type() == stdfs::file_type::directory) {
      clear_link_at(to);
      stdfs::create_directories(to, ec);
      return true;
    }
    // Siblings share a parent, made when the walk met it; retried once per
    // run of siblings in case that failed.
    if (to.parent_path() != last_parent) {
      last_parent = to.parent_path();
      stdfs::create_directories(last_parent, ec);
    }
    std::uint64_t size = 0;
    ec.clear();
    if (status.type() == stdfs::file_type::symlink) {
      const stdfs::path link_target = stdfs::read_symlink(entry.path(), ec);
      if (!ec) {
        size = link_target.native().size();  // what the link's own metadata reports
        std::error_code ignored;
        const stdfs::file_status existing = stdfs::symlink_status(to, ignored);
        if (stdfs::exists(existing) && existing.type() != stdfs::file_type::directory) stdfs::remove(to, ignored);
        stdfs::create_symlink(link_target, to, ec);
      }
      if (ec) {
        failure = CopyFailure{lossy_path_text(relative), os_error_text(ec)};
        return false;
      }
    } else {
      auto copied = copy_regular_file(entry.path(), to);
      if (!copied) {
        failure = CopyFailure{lossy_path_text(relative), std::move(copied.error())};
        return false;
      }
      size = *copied;
    }
    ++tally.files;
    tally.bytes += size;
    return true;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return tally;
}

void delete_plain_files(const stdfs::path& folder) {
  walk_below(folder, [](const stdfs::directory_entry& entry, const stdfs::path&, const stdfs::file_status& status) {
    const stdfs::file_type type = status.type();
    if (type != stdfs::file_type::directory && type != stdfs::file_type::symlink &&
        !entry.path().filename().native().starts_with('.')) {
      std::error_code ec;
      stdfs::remove(entry.path(), ec);
    }
    return true;
  });
}

void remove_empty_folders(const stdfs::path& folder) {
  std::vector<stdfs::path> folders;
  walk_below(folder, [&](const stdfs::directory_entry& entry, const stdfs::path&, const stdfs::file_status& status) {
    if (status.type() == stdfs::file_type::directory) folders.push_back(entry.path());
    return true;
  });
  // A folder comes after its parent in the walk, so the reverse order removes
  // contents before the folders that hold them.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    std::error_code ec;
    if (stdfs::is_empty(*it, ec) && !ec) stdfs::remove(*it, ec);
  }
}

}  // namespace kestravon
