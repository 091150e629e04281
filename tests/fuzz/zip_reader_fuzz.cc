// Feeds arbitrary bytes to the ZIP reader and the archive analysis: nothing may
// crash, hang, read out of bounds, or produce more content than recorded.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "backups/alien_apply.h"
#include "backups/backup_store.h"
#include "platform/fs/path_rules.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"
#include "platform/zip/zip_reader.h"
#include "updater/update_apply.h"
#include "zip_ops/analyze.h"
#include "zip_ops/archive_paths.h"
#include "zip_ops/archive_root.h"
#include "zip_ops/extract.h"

namespace {

constexpr std::size_t kMaxMembers = 2000;
constexpr std::uint64_t kMaxReadPerMember = 1u << 20;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void exercise(const std::string& path) {
  auto archive = kestravon::zip::open_zip(path);
  if (!archive) return;
  (void)kestravon::zip_root_folder(*archive);
  (void)kestravon::archive_root_folder(*archive);
  const std::size_t count = std::min(archive->member_count(), kMaxMembers);
  for (std::size_t i = 0; i < count; ++i) {
    check(kestravon::is_valid_utf8(archive->entry(i).name));
    const std::string name = kestravon::normalize_member_name(archive->entry(i).name);
    (void)kestravon::to_lower_full(name);
    (void)kestravon::is_plain_relative_path(kestravon::strip_category_prefix(name));
    auto member = archive->open_member(i);
    if (!member) continue;
    auto head = member->read_up_to(128);
    if (!head) continue;
    check(head->size() <= member->size());
    std::uint64_t total = head->size();
    char buf[16384];
    while (total < kMaxReadPerMember) {
      auto n = member->read(buf);
      if (!n || *n == 0) break;
      total += *n;
      check(total <= member->size());
    }
  }
}

// Small archives are also extracted: whatever the names, nothing may appear
// beside the target folder.
void extract_contained(const std::string& path) {
  auto archive = kestravon::zip::open_zip(path);
  if (!archive || archive->member_count() > 64) return;
  std::uint64_t declared = 0;
  for (std::size_t i = 0; i < archive->member_count(); ++i) declared += archive->entry(i).uncompressed_size;
  if (declared > (1u << 20)) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path box = fs::temp_directory_path(ec) / ("kestravon_zip_fuzz_" + std::to_string(getpid()));
  const fs::path target = box / "inner" / "target";
  fs::remove_all(box, ec);
  fs::create_directories(target, ec);
  (void)kestravon::extract_zip(path, target);
  std::size_t beside = 0;
  for (const auto& entry : fs::recursive_directory_iterator(box, ec)) {
    const fs::path rel = entry.path().lexically_relative(box);
    if (rel != "inner" && rel != "inner/target" && !rel.native().starts_with("inner/target/")) ++beside;
  }
  fs::remove_all(box, ec);
  check(beside == 0);
}

namespace fs = std::filesystem;

// Every entry below folder with its kind and content, links not followed.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    std::string value = fs::is_directory(st) ? "d" : fs::is_symlink(st) ? "l" : "f";
    if (fs::is_regular_file(st)) value += std::to_string(fs::file_size(it->path(), ec));
    out[it->path().lexically_relative(folder).string()] = value;
  }
  return out;
}

// True when a restore brought the folder back to before: a restore keeps what
// was added with a name beginning with "." (and the folders holding it), so
// only such entries may be extra.
bool restored_as_before(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
  std::vector<fs::path> kept;
  for (const auto& [rel, kind] : after) {
    const auto was = before.find(rel);
    if (was != before.end()) {
      if (was->second != kind) return false;
    } else if (kind != "d") {
      if (fs::path(rel).filename().string().rfind('.', 0) != 0) return false;
      kept.emplace_back(rel);
    }
  }
  for (const auto& [rel, kind] : after) {
    if (kind != "d" || before.contains(rel)) continue;
    const std::string inside = rel + "/";
    const bool holds_kept =
        std::any_of(kept.begin(), kept.end(), [&](const fs::path& p) { return p.string().rfind(inside, 0) == 0; });
    if (!holds_kept) return false;
  }
  for (const auto& [rel, kind] : before) {
    if (!after.contains(rel)) return false;
  }
  return true;
}

// True when every entry of box lies in one of the folders a command may write to.
bool only_inside(const fs::path& box) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(box, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "server" && name != "appdata" && name != "tmp") return false;
  }
  for (const auto& entry : fs::directory_iterator(box / "server", ec)) {
    if (entry.path().filename() != "resources") return false;
  }
  return true;
}

// Small archives are also applied both ways and the backups restored: whatever
// the names, nothing may appear outside the resources folder, and a restore
// brings the installed folder back exactly.
void apply_contained(const std::string& path) {
  auto archive = kestravon::zip::open_zip(path);
  if (!archive || archive->member_count() > 16) return;
  std::uint64_t declared = 0;
  for (std::size_t i = 0; i < archive->member_count(); ++i) declared += archive->entry(i).uncompressed_size;
  if (declared > (1u << 16)) return;
  auto analysis = kestravon::analyze_zip(path);
  if (!analysis) return;

  std::error_code ec;
  const fs::path box = fs::temp_directory_path(ec) / ("kestravon_apply_fuzz_" + std::to_string(getpid()));
  const fs::path script = box / "server" / "resources" / "[cat]" / "myres";
  const auto fresh = [&] {
    fs::remove_all(box, ec);
    fs::create_directories(script, ec);
    fs::create_directories(box / "appdata", ec);
    fs::create_directories(box / "tmp", ec);
    std::FILE* f = std::fopen((script / "fxmanifest.lua").c_str(), "w");
    if (f) std::fclose(f);
  };
  ::setenv("APPDATA", (box / "appdata").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (box / "tmp").c_str(), 1);  // the work folders
  const std::string server = (box / "server").string();

  fresh();
  const auto before = tree_of(script);
  kestravon::UpdateManifest manifest;
  manifest.script_slug = "myres";
  manifest.force_replace = true;
  if (auto applied = kestravon::apply_update_files(server, path, manifest)) {
    check(only_inside(box));
    check(kestravon::restore_backup(applied->backup_id).has_value());
    check(restored_as_before(before, tree_of(script)));
  }

  fresh();
  std::vector<std::string> selected;
  std::map<std::string, std::string> merged;
  for (const auto& file : analysis->files) {
    selected.push_back(file.path);
    if (selected.size() % 2 == 0) merged[file.path] = "merged";
  }
  std::vector<std::string> folders = analysis->resource_folders;
  folders.push_back("myres");
  if (auto applied = kestravon::alien_apply(server, path, selected, merged, folders)) {
    check(only_inside(box));
    const auto& ids = (*applied)["backup_ids"];
    for (const auto& id : ids) check(kestravon::restore_backup(id.get<std::string>()).has_value());
    check(restored_as_before(before, tree_of(script)));
  }
  fs::remove_all(box, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader works on files; an anonymous memory file keeps the disk out of it.
  const int fd = memfd_create("zip", MFD_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  exercise(path);
  (void)kestravon::analyze_zip(path);
  extract_contained(path);
  apply_contained(path);
  close(fd);
  return 0;
}
