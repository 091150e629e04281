// Feeds arbitrary bytes to the ZIP reader and the archive analysis: nothing may
// crash, hang, read out of bounds, or produce more content than recorded.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/fs/path_rules.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"
#include "platform/zip/zip_reader.h"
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
  close(fd);
  return 0;
}
