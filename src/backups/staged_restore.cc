#include "backups/staged_restore.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include "backups/backup_metadata.h"
#include "backups/tree_copy.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/folder_exchange.h"
#include "platform/os_error.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kUnchanged = "; the script folder was left unchanged";
constexpr int kStagingAttempts = 100;

// The absolute form of path with links resolved; an empty path is the
// working folder, which is where an empty setting puts the backups.
stdfs::path resolved(const stdfs::path& path) {
  std::error_code ec;
  const stdfs::path absolute = stdfs::absolute(path.empty() ? stdfs::path(".") : path, ec);
  stdfs::path out = stdfs::weakly_canonical(absolute, ec);
  if (ec || out.empty()) out = absolute.lexically_normal();
  return out;
}

// True when inner is outer or lies below it, component by component.
bool within(const stdfs::path& inner, const stdfs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

std::string unchanged(std::string message) { return message.append(kUnchanged); }

// A fresh hidden folder beside real, which the folder searches pass over.
std::expected<stdfs::path, std::string> make_staging(const stdfs::path& real) {
  const std::string base = "." + real.filename().string() + ".kestravon-restore-" + std::to_string(::getpid());
  for (int n = 0; n < kStagingAttempts; ++n) {
    const stdfs::path candidate = real.parent_path() / (base + "-" + std::to_string(n));
    const auto made = fs::create_folder(candidate);
    if (made && *made) return candidate;
    if (!made && made.error() != std::errc::file_exists) return std::unexpected(os_error_text(made.error()));
  }
  return std::unexpected(os_error_text(std::make_error_code(std::errc::file_exists)));
}

}  // namespace

bool folders_overlap(const stdfs::path& a, const stdfs::path& b) {
  const stdfs::path ra = resolved(a);
  const stdfs::path rb = resolved(b);
  return within(ra, rb) || within(rb, ra);
}

std::expected<void, std::string> restore_by_exchange(const stdfs::path& backup_folder, const stdfs::path& script) {
  // A script folder that is a link is restored where the link leads.
  std::error_code ec;
  const stdfs::path real = stdfs::canonical(script, ec);
  if (ec) return std::unexpected(unchanged("Failed to restore: " + os_error_text(ec)));

  auto staging = make_staging(real);
  if (!staging) return std::unexpected(unchanged("Failed to prepare the restore: " + staging.error()));
  const auto fail = [&](std::string message) {
    static_cast<void>(fs::remove_tree(*staging));
    return std::unexpected(unchanged(std::move(message)));
  };

  // What the folder keeps goes in first, so the backup's copy replaces it
  // wherever both have a path, and stops at the same conflicts.
  if (auto kept = copy_kept_entries(real, *staging); !kept)
    return fail("Failed to restore " + kept.error().relative_path + ": " + kept.error().error);
  auto copied = copy_tree(backup_folder, *staging,
                          [](const stdfs::path& relative) { return relative.native() == kBackupMetadataName; });
  if (!copied) return fail("Failed to restore " + copied.error().relative_path + ": " + copied.error().error);
  stdfs::permissions(*staging, stdfs::status(real, ec).permissions(), ec);

  if (const std::error_code swapped = fs::exchange_folders(*staging, real))
    return fail("Failed to put the restored copy in place: " + os_error_text(swapped));
  // The old tree now lies at the staging name; what cannot be removed stays hidden there.
  static_cast<void>(fs::remove_tree(*staging));
  return {};
}

}  // namespace kestravon
