// A sandbox for backup-store tests: its own settings folder (APPDATA and the
// working folder both point into a scratch folder), its own temporary and
// cache folders (TMPDIR, XDG_CACHE_HOME), a fixed time zone, a settable clock and a builder for small
// folder trees.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/settings.h"
#include "platform/local_time.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace kestravon::test {

namespace stdfs = std::filesystem;

class StoreSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = stdfs::current_path();
    stdfs::create_directories(scratch_.path() / "appdata");
    stdfs::create_directories(scratch_.path() / "tmp");
    env_.emplace();
    env_->set("TMPDIR", (scratch_.path() / "tmp").string());
    env_->set("XDG_CACHE_HOME", (scratch_.path() / "cache").string());
    env_->set("APPDATA", (scratch_.path() / "appdata").string());
    env_->set("TZ", "XST-01:00");
    tzset();
    stdfs::current_path(scratch_.path());
  }

  void TearDown() override {
    stdfs::current_path(old_cwd_);
    env_.reset();
    tzset();
  }

  const stdfs::path& root() const { return scratch_.path(); }
  stdfs::path backups() const { return backups_dir(load_config()).value_or(stdfs::path()); }

  void set_max_backups(std::uint32_t n) {
    AppConfig cfg = load_config();
    cfg.max_backups = n;
    ASSERT_TRUE(write_config(cfg).has_value());
  }

  // 2025-03-07 14:05:09 local time (13:05:09 UTC) plus offset.
  static TimePoint at(std::chrono::nanoseconds offset = {}) {
    return TimePoint(std::chrono::seconds(1741352709)) +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(offset);
  }

  // A clock that answers the given instants in turn, then the last one again.
  static Clock clock_of(std::vector<TimePoint> instants) {
    auto next = std::make_shared<std::size_t>(0);
    return [instants = std::move(instants), next] {
      const TimePoint t = instants[std::min(*next, instants.size() - 1)];
      ++*next;
      return t;
    };
  }

  // Writes each relative path with its content below folder; a path ending
  // in "/" makes an empty folder.
  static void make_tree(const stdfs::path& folder, const std::map<std::string, std::string>& files) {
    stdfs::create_directories(folder);
    for (const auto& [relative, content] : files) {
      const stdfs::path path = folder / relative;
      if (relative.ends_with('/')) {
        stdfs::create_directories(path);
        continue;
      }
      stdfs::create_directories(path.parent_path());
      write_file(path, content);
    }
  }

  static void write_file(const stdfs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }

  static std::optional<std::string> read_file(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Every entry below folder as "relative path" -> content, "<dir>" or
  // "-> target" for links, links not followed.
  static std::map<std::string, std::string> snapshot(const stdfs::path& folder) {
    std::map<std::string, std::string> out;
    for (auto it = stdfs::recursive_directory_iterator(folder); it != stdfs::recursive_directory_iterator(); ++it) {
      const std::string relative = it->path().lexically_relative(folder).string();
      if (it->is_symlink()) {
        out[relative] = "-> " + stdfs::read_symlink(it->path()).string();
      } else if (it->is_directory()) {
        out[relative] = "<dir>";
      } else {
        out[relative] = read_file(it->path()).value_or("<unreadable>");
      }
    }
    return out;
  }

 private:
  ScratchDir scratch_;
  stdfs::path old_cwd_;
  std::optional<ScopedEnv> env_;  // TMPDIR, XDG_CACHE_HOME, APPDATA and TZ, put back in TearDown
};

}  // namespace kestravon::test
