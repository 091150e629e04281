// A scratch folder on another file system than the test's own (/dev/shm),
// where the machine has one: moves to and from it cross file systems.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kestravon::test {

class OtherVolumeDir {
 public:
  // A fresh folder on a file system other than scratch's; path() is empty
  // where there is none.
  explicit OtherVolumeDir(const std::filesystem::path& scratch) {
    struct stat here {
    }, there{};
    if (::stat(scratch.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev) return;
    std::string name = "/dev/shm/kestravon_test_XXXXXX";
    if (::mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~OtherVolumeDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  OtherVolumeDir(const OtherVolumeDir&) = delete;
  OtherVolumeDir& operator=(const OtherVolumeDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kestravon::test
