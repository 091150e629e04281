#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <vector>

#include "platform/fs/folder_trust.h"
#include "platform/fs/unique_fd.h"

namespace kestravon::fs {

namespace {

namespace stdfs = std::filesystem;

constexpr uid_t kNoOwner = static_cast<uid_t>(-1);

bool trusted_owner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

// As logrotate's parent check: the group root holds root alone, so its write
// bit opens the folder to no other account (unzip, tar and git leave 0775
// folders under the common umask 002).
bool others_may_write(const struct stat& st) {
  return (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0);
}

std::optional<UntrustedFolder> judge(const stdfs::path& folder, const struct stat& st, bool sticky_excuses) {
  if (!trusted_owner(st.st_uid)) return UntrustedFolder{folder, st.st_uid, false};
  const bool others_write = others_may_write(st);
  if (others_write && !(sticky_excuses && (st.st_mode & S_ISVTX) != 0)) return UntrustedFolder{folder, st.st_uid, true};
  return std::nullopt;
}

// The nearest part of path (absolute, normal) that exists, links resolved.
stdfs::path nearest_real(const stdfs::path& path) {
  std::error_code ec;
  for (stdfs::path at = path;; at = at.parent_path()) {
    stdfs::path real = stdfs::canonical(at, ec);
    if (!ec) return real;
    if (at == at.parent_path()) return "/";
  }
}

// Every folder of the chain "/" … real (a canonical path), sticky folders
// excused; checked ones are remembered in seen.
std::optional<UntrustedFolder> check_chain(const stdfs::path& real, std::set<stdfs::path>& seen) {
  stdfs::path at;
  for (const stdfs::path& part : real) {
    at /= part;
    if (!seen.insert(at).second) continue;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) return UntrustedFolder{at, kNoOwner, false};
    if (!S_ISDIR(st.st_mode)) continue;  // the last part may be a file
    if (auto bad = judge(at, st, true)) return bad;
  }
  return std::nullopt;
}

// Every folder below the open folder dir (named path), none excused.
std::optional<UntrustedFolder> check_below(int dir, const stdfs::path& path) {
  const int own = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return UntrustedFolder{path, kNoOwner, false};
  DIR* listing = ::fdopendir(own);
  if (listing == nullptr) {
    ::close(own);
    return UntrustedFolder{path, kNoOwner, false};
  }
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) folders.emplace_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : folders) {
    UniqueFd child(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child.get() < 0) {
      if (errno == ENOTDIR || errno == ELOOP || errno == ENOENT) continue;  // no folder after all
      return UntrustedFolder{path / name, kNoOwner, false};
    }
    struct stat st {};
    if (::fstat(child.get(), &st) != 0) return UntrustedFolder{path / name, kNoOwner, false};
    if (auto bad = judge(path / name, st, false)) return bad;
    if (auto bad = check_below(child.get(), path / name)) return bad;
  }
  return std::nullopt;
}

}  // namespace

std::optional<UntrustedFolder> first_untrusted_folder(const stdfs::path& folder, TrustReach reach) {
  std::error_code ec;
  const stdfs::path absolute = stdfs::absolute(folder.empty() ? stdfs::path(".") : folder, ec).lexically_normal();
  std::set<stdfs::path> seen;
  // Whoever may change a folder that holds a link on the way may turn the
  // link elsewhere: each prefix's folder is checked, links resolved.
  stdfs::path prefix;
  for (const stdfs::path& part : absolute) {
    if (part.empty()) continue;
    if (!prefix.empty()) {
      if (auto bad = check_chain(nearest_real(prefix), seen)) return bad;
    }
    prefix /= part;
  }
  const stdfs::path real = nearest_real(absolute);
  if (reach == TrustReach::PathOnly) return check_chain(real, seen);
  if (auto bad = check_chain(real.parent_path(), seen)) return bad;
  UniqueFd dir(::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) {
    if (errno == ENOTDIR) return check_chain(real, seen);
    return UntrustedFolder{real, kNoOwner, false};
  }
  struct stat st {};
  if (::fstat(dir.get(), &st) != 0) return UntrustedFolder{real, kNoOwner, false};
  if (auto bad = judge(real, st, false)) return bad;
  return check_below(dir.get(), real);
}

std::string account_name(uid_t uid) {
  if (uid == kNoOwner) return "an unknown account";
  std::vector<char> buffer(4096);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr)
    return found->pw_name;
  return std::to_string(uid);
}

}  // namespace kestravon::fs
