// The server write lock between two processes: a second writer waits, then
// gives up with a clear message; once the first is done it gets the lock.
#include "lib/server_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The locks live on the folders themselves, so the folders locked exist.
class ServerLockTest : public ::testing::Test {
 protected:
  ServerLockTest() {
    env_.set("APPDATA", scratch_.path().string());
    fs::create_directories(resources());
    fs::create_directories(scratch_.path() / "other" / "resources");
  }
  fs::path resources() const { return scratch_.path() / "server" / "resources"; }
  test::ScratchDir scratch_;
  test::ScopedEnv env_;
};

TEST_F(ServerLockTest, ASecondProcessWaitsThenFailsWhileTheFirstHoldsTheLock) {
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto held = lock_script_folder(resources());
    const char ok = held ? '1' : '0';
    static_cast<void>(::write(ready[1], &ok, 1));
    char go = 0;
    static_cast<void>(::read(release[0], &go, 1));
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');

  const auto start = std::chrono::steady_clock::now();
  auto busy = lock_script_folder(resources() / "", 200ms);
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error(), kServerBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  // Another server is not held up.
  EXPECT_TRUE(lock_script_folder(scratch_.path() / "other" / "resources", 0ms).has_value());

  static_cast<void>(::write(release[1], "x", 1));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(lock_script_folder(resources(), 0ms).has_value());
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// A held folder turns away a writer of that folder, of one inside it and of
// one around it, however the folder is named; a neighbour is free.
TEST_F(ServerLockTest, AHeldFolderExcludesWritersAtInsideAndAroundIt) {
  const fs::path script = resources() / "[cat]" / "grp" / "myres";
  fs::create_directories(script / "client");
  fs::create_directories(resources() / "[cat]" / "grp" / "other");
  fs::create_directory_symlink(script, scratch_.path() / "alias");
  const struct {
    const char* name;
    std::vector<fs::path> wanted;
    bool busy;
  } cases[] = {
      {"the same folder", {script}, true},
      {"with a trailing separator", {script / ""}, true},
      {"through a link", {scratch_.path() / "alias"}, true},
      {"with a detour", {script / ".." / "myres"}, true},
      {"a folder inside it", {script / "client"}, true},
      {"a folder not there yet inside it", {script / "new" / "deeper"}, true},
      {"the server around it", {resources()}, true},
      {"a neighbour among others", {resources() / "[cat]" / "grp" / "other", script}, true},
      {"a neighbour", {resources() / "[cat]" / "grp" / "other"}, false},
      {"a neighbour sharing a prefix", {script.string() + "2"}, false},
      // Its lock is on the folder that will hold it, which the held one lies in.
      {"a new folder beside it", {resources() / "[cat]" / "grp" / "new"}, true},
  };
  fs::create_directories(script.string() + "2");
  auto held = lock_script_folder(script, 0ms);
  ASSERT_TRUE(held.has_value()) << held.error();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto second = lock_script_folders(c.wanted, 0ms);
    EXPECT_EQ(!second.has_value(), c.busy);
    if (!second) {
      EXPECT_EQ(second.error(), kServerBusy);
    }
  }
}

// The lock is the folder's, not the name's: a folder moved away keeps its
// lock, and the folder that takes its name (a restore's exchange) is free.
TEST_F(ServerLockTest, TheLockGoesWithTheFolderNotItsName) {
  const fs::path script = resources() / "myres";
  fs::create_directories(script);
  auto held = lock_script_folder(script, 0ms);
  ASSERT_TRUE(held.has_value()) << held.error();
  fs::rename(script, resources() / "myres.old");
  fs::create_directories(script);
  EXPECT_TRUE(lock_script_folder(script, 0ms).has_value());
  const auto moved = lock_script_folder(resources() / "myres.old", 0ms);
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error(), kServerBusy);
}

TEST_F(ServerLockTest, CommandsThatKnowOnlyAPathFindTheResourcesFolderAboveIt) {
  const struct {
    fs::path inside;
    fs::path resources;
  } cases[] = {
      {"/srv/data/resources/[shop]/myres", "/srv/data/resources"},
      {"/srv/data/Resources/[a]/[b]/myres/sub/config.lua", "/srv/data/Resources"},
      {"/srv/res/[shop]/myres", "/srv/res"},
      {"/srv/res/myres", "/srv/res"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inside.string());
    EXPECT_EQ(resources_folder_above(c.inside), c.resources);
  }
}

}  // namespace
}  // namespace kestravon
