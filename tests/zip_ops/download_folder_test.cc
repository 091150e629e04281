// The downloads folder: where it is, and the clean-up of old archives in it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/ordinary_user.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"
#include "zip_ops/download.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// Gathers only the bare names of the folder's direct entries into a sorted set, so tests compare
// contents without depending on iteration order; the throwing iterator makes an unreadable folder
// fail the test.
std::set<std::string> names_in(const stdfs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : stdfs::directory_iterator(dir)) out.insert(entry.path().filename().string());
  return out;
}

// The cases show the rules. A non-empty absolute XDG_CONFIG_HOME is used directly. An unset, empty
// or relative one falls back to HOME plus ".config". With HOME unset or empty, the home comes from
// the password database.
TEST(DownloadsDir, FollowsConfigurationFolderOfUser) {
  struct Case {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::optional<stdfs::path> expected;
  };
  // Expected result when neither variable gives a usable home; it is built from the helper's
  // lookup of the running account's home.
  const stdfs::path database = test::password_database_home() / ".config" / "Kestravon" / "downloads";
  const std::vector<Case> cases = {
      {"XDG folder", "/xdg/cfg", "/home/u", "/xdg/cfg/Kestravon/downloads"},
      {"home when XDG unset", std::nullopt, "/home/u", "/home/u/.config/Kestravon/downloads"},
      {"home when XDG empty", "", "/home/u", "/home/u/.config/Kestravon/downloads"},
      {"relative XDG ignored", "rel/cfg", "/home/u", "/home/u/.config/Kestravon/downloads"},
      {"the password database's home without either", std::nullopt, std::nullopt, database},
      {"the password database's home with empty HOME", std::nullopt, "", database},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so each case gets its own ScopedEnv.
    test::ScopedEnv env;
    // A nullopt value in a case stands for the variable being unset, as the case names show.
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(downloads_dir(), c.expected);
  }
}

// Resolving the location and cleaning it must not create anything: on a folder that does not
// exist, cleanup_downloads counts zero and even the configuration folder stays absent.
TEST(DownloadsDir, IsNotCreated) {
  test::ScratchDir scratch;
  test::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", (scratch.path() / "cfg").string());
  EXPECT_EQ(downloads_dir(), scratch.path() / "cfg" / "Kestravon" / "downloads");
  EXPECT_EQ(cleanup_downloads(), 0u);
  EXPECT_FALSE(stdfs::exists(scratch.path() / "cfg"));
}

// A downloads folder with entries of chosen names, kinds and ages.
class CleanupTest : public ::testing::Test {
 protected:
  // The folder must exist before file() and folder() place entries in it.
  void SetUp() override { stdfs::create_directories(dir_); }

  // Writes the name as the content, then backdates the modification time by age from the fixed
  // now_; a negative age puts the time in the future.
  void file(const std::string& name, std::chrono::nanoseconds age) {
    std::ofstream(dir_ / name) << name;
    stdfs::last_write_time(dir_ / name, now_ - age);
  }
  void folder(const std::string& name, std::chrono::nanoseconds age) {
    stdfs::create_directories(dir_ / name);
    stdfs::last_write_time(dir_ / name, now_ - age);
  }

  test::ScratchDir scratch_;
  stdfs::path dir_ = scratch_.path() / "downloads";
  // One instant is captured for both the backdating and the cleanup call, so every age is exact
  // and does not drift with how long the test runs.
  stdfs::file_time_type now_ = stdfs::file_time_type::clock::now();
};

TEST_F(CleanupTest, RemovesOnlyLowerCaseZipOlderThanADay) {
  file("fresh.zip", 10s);
  file("exact.zip", 86400s);
  file("half_past.zip", 86400s + 500ms);  // 86400 whole seconds: not more than a day
  file("old.zip", 86401s);
  file("older.zip", 240h);
  file("old.ZIP", 240h);
  file("old.Zip", 240h);
  file("old.zip.part", 240h);
  file(".zip", 240h);
  file("no_extension", 240h);
  file("future.zip", -1h);
  file(".left_1.zip.0a1b2c3d.part.zip", 240h);  // what a download that died leaves
  // Takes the folder and the reference time and returns how many entries it counted.
  const auto count = cleanup_downloads_in(dir_, now_);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"fresh.zip", "exact.zip", "half_past.zip", "old.ZIP", "old.Zip",
                                                   "old.zip.part", ".zip", "no_extension", "future.zip"}));
}

// Count 2 comes from empty.zip and full.zip: old folders with a .zip name are counted but kept,
// even with contents. "nested" has no .zip name, and deep.zip inside it is never reached.
TEST_F(CleanupTest, FoldersAreCountedButStayAndAreNotEntered) {
  folder("empty.zip", 240h);
  folder("nested", 240h);
  std::ofstream(dir_ / "nested" / "deep.zip") << "x";
  stdfs::last_write_time(dir_ / "nested" / "deep.zip", now_ - 240h);
  folder("full.zip", 240h);
  std::ofstream(dir_ / "full.zip" / "inner") << "x";
  // The folder's time is set after "inner" is written, because creating a file inside it updates
  // the folder's time.
  stdfs::last_write_time(dir_ / "full.zip", now_ - 240h);

  EXPECT_EQ(cleanup_downloads_in(dir_, now_), 2u);
  EXPECT_TRUE(stdfs::is_directory(dir_ / "empty.zip"));
  EXPECT_TRUE(stdfs::exists(dir_ / "full.zip" / "inner"));
  EXPECT_TRUE(stdfs::exists(dir_ / "nested" / "deep.zip"));
}

// link.zip is judged by its 240-hour-old target, so the link itself is removed (count 1) and the
// target stays. dangling.zip has no target to judge, so it stays.
TEST_F(CleanupTest, LinksAreJudgedByTheirTargetAndRemovedThemselves) {
  stdfs::create_directories(scratch_.path() / "elsewhere");
  const auto old_target = scratch_.path() / "elsewhere" / "target.bin";
  std::ofstream(old_target) << "kept";
  stdfs::last_write_time(old_target, now_ - 240h);
  stdfs::create_symlink(old_target, dir_ / "link.zip");
  stdfs::create_symlink(scratch_.path() / "missing", dir_ / "dangling.zip");

  EXPECT_EQ(cleanup_downloads_in(dir_, now_), 1u);
  EXPECT_EQ(names_in(dir_), std::set<std::string>{"dangling.zip"});
  EXPECT_TRUE(stdfs::exists(old_target));
}

// An absent path counts zero and is not created. A path that is a regular file also counts zero
// and is left untouched.
TEST_F(CleanupTest, MissingOrUnreadableFolderCountsNothing) {
  EXPECT_EQ(cleanup_downloads_in(scratch_.path() / "absent", now_), 0u);
  EXPECT_FALSE(stdfs::exists(scratch_.path() / "absent"));
  file("plain.zip", 240h);
  EXPECT_EQ(cleanup_downloads_in(dir_ / "plain.zip", now_), 0u);
  EXPECT_TRUE(stdfs::exists(dir_ / "plain.zip"));
}

// cleanup_downloads finds the folder through XDG_CONFIG_HOME and uses the real clock. a_1.zip,
// backdated 48 h, is removed. b_1.zip has a time of just now and stays.
TEST_F(CleanupTest, CommandCleansTheDownloadsFolder) {
  test::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", scratch_.path().string());
  const auto downloads = scratch_.path() / "Kestravon" / "downloads";
  stdfs::create_directories(downloads);
  const auto real_now = stdfs::file_time_type::clock::now();
  std::ofstream(downloads / "a_1.zip") << "old";
  stdfs::last_write_time(downloads / "a_1.zip", real_now - 48h);
  std::ofstream(downloads / "b_1.zip") << "new";
  EXPECT_EQ(cleanup_downloads(), 1u);
  EXPECT_EQ(names_in(downloads), std::set<std::string>{"b_1.zip"});
}

}  // namespace
}  // namespace kestravon
