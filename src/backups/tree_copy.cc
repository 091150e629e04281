#include "backups/tree_copy.h"

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fs/entry_identity.h"
#include "platform/fs/file_copy.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/flush.h"
#include "platform/os_error.h"
#include "platform/parallel_for.h"
#include "platform/text/lossy_path.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

// What a visit asks of the walk next.
enum class Next { Go, SkipContents, Stop };

// Called with the relative path of an entry or folder listing the walk cannot
// read (empty for root's own listing) and the error; answers whether the walk
// stops there.
using WalkError = std::function<bool(const stdfs::path&, const std::error_code&)>;

// The entry's own kind, links not followed: as the listing gave it where it
// did, so that most entries cost no call of their own; the rare kinds, and a
// listing that gives none, are asked of the system.
stdfs::file_type own_type(const stdfs::directory_entry& entry, std::error_code& ec) {
  if (entry.is_symlink(ec)) return stdfs::file_type::symlink;
  if (!ec && entry.is_regular_file(ec)) return stdfs::file_type::regular;
  if (!ec && entry.is_directory(ec)) return stdfs::file_type::directory;
  if (ec) return stdfs::file_type::none;
  return entry.symlink_status(ec).type();
}

// Visits every entry below root in listing order, each folder before its
// contents, descending only into real folders. visit(entry, relative path,
// own status) answers what to do next. What cannot be read goes to failed
// when set, else is skipped.
template <class Visit>
void walk_below(const stdfs::path& root, Visit&& visit, const WalkError& failed = {}) {
  struct Level {
    stdfs::directory_iterator it;
    stdfs::path relative;
  };
  std::vector<Level> stack;
  std::error_code ec;
  stdfs::directory_iterator first(root, ec);
  if (ec) {
    if (failed) failed(stdfs::path(), ec);
    return;
  }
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
    if (ec) {
      level.it = end;  // the rest of this listing cannot be read
      if (failed && failed(level.relative, ec)) return;
    }

    std::error_code status_ec;
    const stdfs::file_status status(own_type(entry, status_ec));
    if (status_ec) {
      if (failed && failed(relative, status_ec)) return;
      continue;
    }
    const Next next = visit(entry, relative, status);
    if (next == Next::Stop) return;
    if (next == Next::Go && status.type() == stdfs::file_type::directory) {
      stdfs::directory_iterator child(entry.path(), ec);
      if (!ec) {
        stack.push_back({std::move(child), std::move(relative)});
      } else if (failed && failed(relative, ec)) {
        return;
      }
    }
  }
}

// Named pipes, sockets and devices hold no data of the script.
bool is_special(stdfs::file_type type) {
  return type == stdfs::file_type::fifo || type == stdfs::file_type::socket || type == stdfs::file_type::block ||
         type == stdfs::file_type::character;
}

struct FolderId {
  dev_t device;
  ino_t inode;
};

std::optional<FolderId> folder_id(const stdfs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FolderId{st.st_dev, st.st_ino};
}

bool same_folder(const stdfs::path& path, const FolderId& id) {
  const std::optional<FolderId> other = folder_id(path);
  return other && other->device == id.device && other->inode == id.inode;
}

// Removes a link at path so a new entry can take its place without writing
// through it. A link that stays makes the folder's creation fail.
void clear_link_at(const stdfs::path& path) {
  std::error_code ec;
  if (stdfs::is_symlink(stdfs::symlink_status(path, ec))) static_cast<void>(fs::remove_entry(path));
}

}  // namespace

void FolderStamps::add(const stdfs::path& folder, const stdfs::path& relative, const fs::EntryIdentity& identity) {
  folders_.push_back({folder, lossy_path_text(relative), identity});
}

std::expected<void, CopyFailure> FolderStamps::apply(const stdfs::path& held_back) const {
  // A folder comes after its parent: the reverse order stamps the deepest
  // first, so no folder closes before what goes into it. A folder added twice
  // takes the later identity.
  std::set<stdfs::path> done;
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
    if (it->folder == held_back || !done.insert(it->folder).second) continue;
    if (const std::error_code ec = fs::give_identity(it->folder, it->identity))
      return std::unexpected(CopyFailure{it->relative, os_error_text(ec)});
  }
  return {};
}

std::optional<fs::EntryIdentity> FolderStamps::identity_of(const stdfs::path& folder) const {
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
    if (it->folder == folder) return it->identity;
  }
  return std::nullopt;
}

std::error_code FolderStamps::flush() const {
  for (const Stamp& stamp : folders_) {
    if (const std::error_code ec = fs::flush_folder(stamp.folder)) return ec;
  }
  return {};
}

std::expected<CopyTally, CopyFailure> copy_tree(const stdfs::path& source, const stdfs::path& target,
                                                FolderStamps& stamps, SpecialEntries specials,
                                                const std::function<bool(const stdfs::path&)>& skip,
                                                const stdfs::path& spare) {
  CopyTally tally;
  std::optional<CopyFailure> failure;
  stdfs::path last_parent;
  // Regular files are copied on several threads once the walk has made every
  // folder; each keeps its place in the walk so that the failure answered is
  // the one a copy in walk order would have stopped at.
  struct Pending {
    std::size_t position;
    stdfs::path from;
    stdfs::path to;
    stdfs::path relative;
  };
  std::vector<Pending> files;
  std::size_t position = 0;
  const std::optional<FolderId> target_id = folder_id(target);
  const std::optional<FolderId> spare_id = spare.empty() ? std::nullopt : folder_id(spare);
  // A copy that would silently lack what could not be read is no copy.
  const WalkError unreadable = [&](const stdfs::path& relative, const std::error_code& ec) {
    ++position;  // what could not be read comes after the last entry visited
    failure = CopyFailure{relative.empty() ? lossy_path_text(source) : lossy_path_text(relative), os_error_text(ec)};
    return true;
  };
  if (auto top = fs::read_identity(source, true); top) {
    stamps.add(target, stdfs::path("."), *top);
  } else {
    return std::unexpected(CopyFailure{lossy_path_text(source), os_error_text(top.error())});
  }
  walk_below(
      source,
      [&](const stdfs::directory_entry& entry, const stdfs::path& relative, const stdfs::file_status& status) {
        if (skip && skip(relative)) return Next::SkipContents;
        if (specials == SpecialEntries::LeaveOut && is_special(status.type())) return Next::Go;
        ++position;
        const stdfs::path to = target / relative;
        std::error_code ec;
        if (status.type() == stdfs::file_type::directory) {
          // A target inside the source (a backups folder set inside the script
          // folder) would otherwise be copied into itself without end.
          if (target_id && same_folder(entry.path(), *target_id)) return Next::SkipContents;
          if (spare_id && same_folder(entry.path(), *spare_id)) return Next::SkipContents;
          auto identity = fs::read_identity(entry.path(), false);
          if (!identity) {
            failure = CopyFailure{lossy_path_text(relative), os_error_text(identity.error())};
            return Next::Stop;
          }
          clear_link_at(to);
          // A folder that cannot be made fails the copy of its first file.
          static_cast<void>(fs::create_folders(to));
          stamps.add(to, relative, *identity);
          return Next::Go;
        }
        // Siblings share a parent, made when the walk met it; retried once per
        // run of siblings in case that failed.
        if (to.parent_path() != last_parent) {
          last_parent = to.parent_path();
          static_cast<void>(fs::create_folders(last_parent));
        }
        std::uint64_t size = 0;
        ec.clear();
        if (status.type() == stdfs::file_type::symlink) {
          const stdfs::path link_target = stdfs::read_symlink(entry.path(), ec);
          if (!ec) {
            size = link_target.native().size();  // what the link's own metadata reports
            std::error_code ignored;
            const stdfs::file_status existing = stdfs::symlink_status(to, ignored);
            // One that cannot be removed fails the link's creation.
            if (stdfs::exists(existing) && existing.type() != stdfs::file_type::directory)
              static_cast<void>(fs::remove_entry(to));
            ec = fs::create_link(link_target, to);
          }
          if (!ec) {
            if (auto identity = fs::read_identity(entry.path(), false); identity) {
              ec = fs::give_identity(to, *identity);
            } else {
              ec = identity.error();
            }
          }
          if (ec) {
            failure = CopyFailure{lossy_path_text(relative), os_error_text(ec)};
            return Next::Stop;
          }
        } else {
          files.push_back({position, entry.path(), to, relative});
          return Next::Go;
        }
        ++tally.files;
        tally.bytes += size;
        return Next::Go;
      },
      unreadable);
  // The walk stopped at position when it failed; no file after it is copied.
  const std::size_t walk_stop = failure ? position : FirstFailure<CopyFailure>::kNone;
  FirstFailure<CopyFailure> first;
  std::atomic<std::uint64_t> copied_files{0}, copied_bytes{0};
  parallel_for(files.size(), [&](std::size_t i) {
    const Pending& file = files[i];
    if (file.position >= walk_stop || file.position > first.index()) return;
    auto copied = copy_regular_file(file.from, file.to);
    if (!copied) {
      first.record(file.position, CopyFailure{lossy_path_text(file.relative), std::move(copied.error())});
      return;
    }
    copied_files.fetch_add(1, std::memory_order_relaxed);
    copied_bytes.fetch_add(*copied, std::memory_order_relaxed);
  });
  if (first.failure() && first.index() < walk_stop) return std::unexpected(*first.failure());
  if (failure) return std::unexpected(std::move(*failure));
  tally.files += copied_files.load();
  tally.bytes += copied_bytes.load();
  return tally;
}

void delete_plain_files(const stdfs::path& folder, const stdfs::path& spare) {
  const std::optional<FolderId> spare_id = spare.empty() ? std::nullopt : folder_id(spare);
  walk_below(folder, [&](const stdfs::directory_entry& entry, const stdfs::path&, const stdfs::file_status& status) {
    const stdfs::file_type type = status.type();
    if (type == stdfs::file_type::directory) {
      return spare_id && same_folder(entry.path(), *spare_id) ? Next::SkipContents : Next::Go;
    }
    if (type != stdfs::file_type::symlink && !entry.path().filename().native().starts_with('.')) {
      // Best effort: a file that cannot be removed stays as it was.
      static_cast<void>(fs::remove_entry(entry.path()));
    }
    return Next::Go;
  });
}

std::uint64_t count_files(const stdfs::path& folder, const std::function<bool(const stdfs::path&)>& skip) {
  std::uint64_t files = 0;
  walk_below(folder, [&](const stdfs::directory_entry&, const stdfs::path& relative, const stdfs::file_status& status) {
    if (skip && skip(relative)) return Next::SkipContents;
    if (status.type() != stdfs::file_type::directory) ++files;
    return Next::Go;
  });
  return files;
}

std::expected<void, CopyFailure> copy_kept_entries(const stdfs::path& folder, const stdfs::path& target,
                                                   FolderStamps& stamps) {
  std::optional<CopyFailure> failure;
  // The folders met so far that no kept entry needed yet, with their identity.
  std::map<stdfs::path, fs::EntryIdentity> pending;
  const auto stamp_parents = [&](const stdfs::path& relative) {
    std::vector<stdfs::path> parents;
    for (stdfs::path at = relative.parent_path(); !at.empty(); at = at.parent_path()) parents.push_back(at);
    for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
      const auto found = pending.find(*it);
      if (found == pending.end()) continue;
      stamps.add(target / *it, *it, found->second);
      pending.erase(found);
    }
  };
  walk_below(folder,
             [&](const stdfs::directory_entry& entry, const stdfs::path& relative, const stdfs::file_status& status) {
               const stdfs::file_type type = status.type();
               if (type == stdfs::file_type::directory) {
                 if (auto identity = fs::read_identity(entry.path(), false)) pending.emplace(relative, *identity);
                 return Next::Go;
               }
               const bool link = type == stdfs::file_type::symlink;
               if (!link && (type != stdfs::file_type::regular || !relative.filename().native().starts_with('.')))
                 return Next::Go;
               const stdfs::path to = target / relative;
               std::error_code ec = fs::create_folders(to.parent_path());
               stamp_parents(relative);
               if (!ec) {
                 if (link) {
                   const stdfs::path link_target = stdfs::read_symlink(entry.path(), ec);
                   if (!ec) ec = fs::create_link(link_target, to);
                   if (!ec) {
                     if (auto identity = fs::read_identity(entry.path(), false)) ec = fs::give_identity(to, *identity);
                   }
                 } else if (auto copied = copy_regular_file(entry.path(), to); !copied) {
                   failure = CopyFailure{lossy_path_text(relative), std::move(copied.error())};
                   return Next::Stop;
                 }
               }
               if (ec) {
                 failure = CopyFailure{lossy_path_text(relative), os_error_text(ec)};
                 return Next::Stop;
               }
               return Next::Go;
             });
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

void carry_special_entries(const stdfs::path& from, const stdfs::path& to) {
  walk_below(from,
             [&](const stdfs::directory_entry& entry, const stdfs::path& relative, const stdfs::file_status& status) {
               if (!is_special(status.type())) return Next::Go;
               const stdfs::path there = to / relative;
               // Best effort, and never over what the new tree holds.
               if (fs::is_folder(there.parent_path()) && !fs::is_link(there.parent_path()))
                 static_cast<void>(fs::rename_no_replace(entry.path(), there));
               return Next::Go;
             });
}

void open_tree_to_owner(const stdfs::path& folder) {
  // Best effort: a folder that stays closed fails its removal, which says so.
  static_cast<void>(fs::open_folder_to_owner(folder));
  walk_below(folder, [&](const stdfs::directory_entry& entry, const stdfs::path&, const stdfs::file_status& status) {
    if (status.type() == stdfs::file_type::directory) static_cast<void>(fs::open_folder_to_owner(entry.path()));
    return Next::Go;
  });
}

std::error_code remove_tree_in_steps(const stdfs::path& folder, const RemovalStep& proceed) {
  // Folders kept closed, as their originals were, would hold their contents.
  open_tree_to_owner(folder);
  // Listed first, removed after: a listing is never read while it changes.
  std::vector<std::pair<stdfs::path, bool>> entries;  // path, is a folder
  walk_below(folder, [&](const stdfs::directory_entry& entry, const stdfs::path&, const stdfs::file_status& status) {
    entries.emplace_back(entry.path(), status.type() == stdfs::file_type::directory);
    return Next::Go;
  });
  std::error_code first;
  auto remove = [&](const stdfs::path& path) {
    if (proceed && !proceed()) return false;
    if (const std::error_code ec = fs::remove_entry(path); ec && !first) first = ec;
    return true;
  };
  for (const auto& [path, is_folder] : entries) {
    if (!is_folder && !remove(path)) return first;
  }
  // A folder comes after its parent in the walk; the reverse order removes
  // the deepest first.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->second && !remove(it->first)) return first;
  }
  remove(folder);
  return first;
}

void remove_empty_folders(const stdfs::path& folder, const stdfs::path& spare) {
  const std::optional<FolderId> spare_id = spare.empty() ? std::nullopt : folder_id(spare);
  std::vector<stdfs::path> folders;
  walk_below(folder, [&](const stdfs::directory_entry& entry, const stdfs::path&, const stdfs::file_status& status) {
    if (status.type() != stdfs::file_type::directory) return Next::Go;
    if (spare_id && same_folder(entry.path(), *spare_id)) return Next::SkipContents;
    folders.push_back(entry.path());
    return Next::Go;
  });
  // A folder comes after its parent in the walk, so the reverse order removes
  // contents before the folders that hold them.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    std::error_code ec;
    if (stdfs::is_empty(*it, ec) && !ec) static_cast<void>(fs::remove_entry(*it));
  }
}

}  // namespace kestravon
