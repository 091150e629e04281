// Fixtures for the update tests: a scratch environment whose settings,
// backups and temporary folder all lie in one scratch folder, beside a server
// folder with its resources folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/file_tree.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace kestravon::test {

// Writes content to path, creating the parent folders.
inline void put(const std::filesystem::path& path, std::string_view content) {
  write_file(path.parent_path(), path.filename().string(), content);
}

inline std::string slurp(const std::filesystem::path& path) { return read_text(path); }

class ScratchServer {
 public:
  ScratchServer() {
    std::filesystem::create_directories(root() / "appdata");
    std::filesystem::create_directories(root() / "tmp");
    std::filesystem::create_directories(resources());
    env_.set("APPDATA", (root() / "appdata").string());
    env_.set("TMPDIR", (root() / "tmp").string());
    env_.set("XDG_CACHE_HOME", (root() / "cache").string());
  }

  [[nodiscard]] std::filesystem::path root() const { return scratch_.path(); }
  [[nodiscard]] std::filesystem::path server() const { return root() / "server"; }
  [[nodiscard]] std::filesystem::path resources() const { return server() / "resources"; }
  [[nodiscard]] std::filesystem::path backups() const { return root() / "appdata" / "Kestravon" / "backups"; }
  // Where a work folder was kept before each run had its own.
  [[nodiscard]] std::filesystem::path old_work_folder(const std::string& slug) const {
    return root() / "tmp" / "kestravon_extract" / slug;
  }
  // The work folders left in the cache folder.
  [[nodiscard]] std::size_t work_folders_left() const {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root() / "cache", ec))
      n += e.path().filename().string().starts_with("kestravon_extract-") ? 1 : 0;
    return n;
  }

 private:
  ScratchDir scratch_;
  ScopedEnv env_;
};

}  // namespace kestravon::test
