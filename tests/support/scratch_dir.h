// A fresh, empty temporary folder for one test or benchmark, removed with
// everything in it.
#pragma once

#include <filesystem>
#include <string_view>

namespace kestravon::test {

class ScratchDir {
 public:
  // "<prefix>XXXXXX" in the system's temporary folder; path() is empty when it
  // could not be made.
  explicit ScratchDir(std::string_view prefix = "kestravon_test_");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kestravon::test
