// Clearing downloaded archives older than a day out of the downloads folder.
#include <chrono>
#include <system_error>

#include "platform/fs/file_ops.h"
#include "zip_ops/download.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

constexpr std::chrono::seconds kMaxAge{86'400};

// "zip" exactly after the last "."; a name whose only "." leads has none.
bool has_zip_extension(const stdfs::path& name) { return name.extension() == ".zip"; }

// The last-write time of path, links followed.
std::optional<stdfs::file_time_type> last_write(const stdfs::path& path) {
  std::error_code ec;
  const auto when = stdfs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return when;
}

}  // namespace

std::uint32_t cleanup_downloads_in(const stdfs::path& dir, stdfs::file_time_type now) {
  std::error_code ec;
  stdfs::directory_iterator it(dir, ec);
  if (ec) return 0;

  std::uint32_t count = 0;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const stdfs::path& path = it->path();
    if (!has_zip_extension(path.filename())) continue;
    const auto written = last_write(path);
    if (!written || *written > now) continue;
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - *written);
    if (age <= kMaxAge) continue;
    // As a file only: a folder of that name stays, though it is counted.
    static_cast<void>(fs::remove_file(path));
    ++count;
  }
  return count;
}

std::uint32_t cleanup_downloads() {
  const auto dir = downloads_dir();
  return dir ? cleanup_downloads_in(*dir, stdfs::file_time_type::clock::now()) : 0;
}

}  // namespace kestravon
