/*
 * make_work_folder picks the cache folder, creates it private when missing, and refuses it unless
 * fs::is_safe_parent accepts it. It then sweeps this user's unlocked work folders and creates a
 * locked folder named from the prefix, with a "files" folder inside. The extraction writes into
 * "files", and a loose folder may sit beside it. The destructor empties "files" before the locked
 * folder itself goes.
 */
#include "zip_ops/work_folder.h"

#include <optional>
#include <string_view>
#include <system_error>

#include "platform/fs/dir_listing.h"
#include "platform/fs/file_ops.h"
#include "platform/home_folder.h"
#include "platform/os_error.h"
#include "platform/parallel_for.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kFilesName = "files";
constexpr const char* kLooseName = "loose";
// Keeps a folder's name within 255 bytes whatever the script's name.
constexpr std::size_t kPrefixBytes = 64;

std::string cannot_create(const std::error_code& ec) { return "Cannot create extraction folder: " + os_error_text(ec); }

// prefix cut to kPrefixBytes, never inside a UTF-8 sequence.
std::string short_prefix(const std::string& prefix) {
  if (prefix.size() <= kPrefixBytes) return prefix;
  // The loop steps back over UTF-8 continuation bytes. If byte 64 continues a sequence that began
  // at byte 63, end becomes 63 and the whole character is dropped.
  std::size_t end = kPrefixBytes;
  while (end > 0 && (static_cast<unsigned char>(prefix[end]) & 0xC0) == 0x80) --end;
  return prefix.substr(0, end);
}

}  // namespace

WorkFolder::~WorkFolder() {
  if (files_.empty()) return;  // moved from
  const auto entries = fs::list_dir(files_);
  // With one entry or none there is nothing to remove side by side, so that case is left to the
  // removal of the whole folder.
  if (!entries || entries->size() < 2) return;
  // Failures are left to the removal of the whole folder.
  parallel_for(entries->size(),
               [&](std::size_t i) { static_cast<void>(fs::remove_tree(files_ / (*entries)[i].name)); });
}

std::expected<stdfs::path, std::error_code> WorkFolder::make_loose_folder() const {
  stdfs::path loose = folder_.path() / kLooseName;
  auto made = fs::create_folder(loose);
  if (!made) return std::unexpected(made.error());
  // A false answer is turned into file_exists, so the loose folder is always made fresh and never
  // reused.
  if (!*made) return std::unexpected(std::make_error_code(std::errc::file_exists));
  return loose;
}

stdfs::path extract_temp_dir() {
  if (auto cache = full_path_variable("XDG_CACHE_HOME")) return *cache;
  if (auto home = account_home()) return *home / ".cache";
  std::error_code ec;
  stdfs::path temp = stdfs::temp_directory_path(ec);
  return ec || temp.empty() ? stdfs::path("/tmp") : temp;
}

std::expected<WorkFolder, std::string> make_work_folder(const std::string& prefix) {
  const stdfs::path parent = extract_temp_dir();
  if (const std::error_code ec = fs::create_private_folder(parent)) return std::unexpected(cannot_create(ec));
  // Another local user could otherwise swap the folder for a link mid-run.
  if (!fs::is_safe_parent(parent)) {
    return std::unexpected("Unsafe extraction folder (not a private folder of this user): " + parent.string());
  }
  // A failed sweep does not stop the run.
  static_cast<void>(fs::remove_unlocked_folders(parent, kWorkFolderPrefix));
  auto folder = fs::LockedFolder::create(parent, kWorkFolderPrefix + short_prefix(prefix) + "-");
  if (!folder) return std::unexpected(cannot_create(folder.error()));
  stdfs::path files = folder->path() / kFilesName;
  auto made = fs::create_folder(files);
  if (!made) return std::unexpected(cannot_create(made.error()));
  return WorkFolder(std::move(*folder), std::move(files));
}

}  // namespace kestravon
