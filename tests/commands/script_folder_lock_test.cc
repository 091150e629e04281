// Writes into a script folder through the command handler, in a nested
// layout (srv/[cat]/grp/myres, the server folder srv): every command that
// writes into the folder is turned away while another holds it, whichever
// way that one named it, and so is every backup of it; a restore holds the
// folder's place until it ends; a restore removes what killed restores left beside
// the folder and nothing else; and an archive member that the extraction
// refuses shows in the update's actions as a failure. Run as root, no command
// writes into a tree another account could change; two accounts exclude each
// other.
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backups/backup_store.h"
#include "commands/command_fixture.h"
#include "lib/server_lock.h"
#include "platform/fs/file_lock.h"
#include "support/file_tree.h"
#include "support/ordinary_user.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using test::Snapshot;
using test::snapshot_tree;

class NestedServer : public test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    test::write_file(script(), "fxmanifest.lua", "version '1.0.0'\n");
    test::write_file(script(), "client.lua", "print('v1')\n");
    test::write_file(script(), "config.lua", "Config.Price = 5 -- custom\n");
    test::write_file(script(), "config.lua.kestravon-new", "Config.Price = 6\n");
    test::write_file(sibling(), "fxmanifest.lua", "version '1.0.0'\n");
    test::ZipWriter()
        .add_file("myres/fxmanifest.lua", "version '2.0.0'\n")
        .add_file("myres/client.lua", "print('v2')\n")
        .write(archive());
    backup_id_ =
        ok("create_backup", {{"scriptPath", script().string()}, {"scriptSlug", "myres"}, {"reason", "test"}})["id"];
  }

  stdfs::path srv() const { return root() / "srv"; }
  stdfs::path category() const { return srv() / "[cat]"; }
  stdfs::path script() const { return category() / "grp" / "myres"; }
  stdfs::path sibling() const { return category() / "grp" / "other"; }
  stdfs::path archive() const { return root() / "update.zip"; }

  // Each command that writes into the script folder, by name and arguments.
  std::vector<std::pair<std::string, json>> writers() const {
    const json manifest = test::update_manifest("myres", "2.0.0", json::array(), false);
    return {
        {"restore_backup", {{"backupId", backup_id_}}},
        {"apply_update", {{"serverPath", srv().string()}, {"zipPath", archive().string()}, {"manifest", manifest}}},
        {"alien_apply",
         {{"serverPath", srv().string()},
          {"zipPath", archive().string()},
          {"selectedFiles", {"client.lua"}},
          {"mergedConfigs", json::object()},
          {"resourceFolders", {"myres"}}}},
        {"write_merged_config",
         {{"serverPath", srv().string()},
          {"scriptSlug", "myres"},
          {"filePath", "config.lua"},
          {"mergedContent", "merged\n"}}},
        {"resolve_conflict",
         {{"originalPath", (script() / "config.lua").string()},
          {"newPath", (script() / "config.lua.kestravon-new").string()},
          {"action", "accept_new"}}},
    };
  }

  std::string backup_id_;
};

// How a command ended in a child process.
enum Outcome { kBusy = 0, kOtherRefusal = 1, kResolved = 2 };

Outcome outcome_of(const std::string& command, const json& args) {
  const std::optional<Reply> reply = invoke_handler(command, Payload(args));
  if (reply && reply->resolved) return kResolved;
  return reply && json::parse(reply->body, nullptr, false) == kServerBusy ? kBusy : kOtherRefusal;
}

// True when a writer of folder would be turned away now.
bool turned_away_now(const stdfs::path& folder) {
  auto lock = lock_script_folder(folder, std::chrono::milliseconds(0));
  return !lock && lock.error() == kServerBusy;
}

// Runs each command at once, each in a process of its own (so the waits
// overlap), and expects each to give up waiting for the lock.
void expect_all_busy(const std::vector<std::pair<std::string, json>>& commands) {
  std::fflush(nullptr);
  std::vector<std::pair<std::string, pid_t>> children;
  for (const auto& [command, args] : commands) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(outcome_of(command, args));
    children.emplace_back(command, pid);
  }
  for (const auto& [command, pid] : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), kBusy) << command;
  }
}

// While a command holds a folder that the script folder is, lies in or holds,
// no other command writes into the script folder: all wait, then give up.
TEST_F(NestedServer, EveryWriterIsTurnedAwayWhileTheFolderIsHeld) {
  stdfs::create_directory_symlink(script(), root() / "alias");
  const struct {
    const char* name;
    stdfs::path held;
  } holders[] = {
      {"the script folder", script()},
      {"the script folder named through a link", root() / "alias"},
      {"the server folder, as an apply finds it", srv()},
      {"the folder found above it by name", category() / "grp"},
      {"a folder inside it", script() / "client"},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.name);
    const Snapshot before = snapshot_tree(srv());
    auto lock = lock_script_folder(h.held, std::chrono::milliseconds(0));
    ASSERT_TRUE(lock.has_value()) << lock.error();
    // All at once, each in a process of its own, so the waits overlap.
    std::vector<std::pair<std::string, pid_t>> children;
    for (const auto& [command, args] : writers()) {
      const pid_t pid = ::fork();
      if (pid == 0) ::_exit(outcome_of(command, args));
      children.emplace_back(command, pid);
    }
    for (const auto& [command, pid] : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status)) << command;
      EXPECT_EQ(WEXITSTATUS(status), kBusy) << command;
    }
    EXPECT_EQ(snapshot_tree(srv()), before);
  }
}

// A writer elsewhere on the server holds no one up, and each command then
// writes: the refusals above come from the lock, not from the commands.
TEST_F(NestedServer, WritersOfAnotherScriptFolderDoNotWait) {
  auto lock = lock_script_folder(sibling(), std::chrono::milliseconds(0));
  ASSERT_TRUE(lock.has_value()) << lock.error();
  for (const auto& [command, args] : writers()) {
    SCOPED_TRACE(command);
    ok(command, args);
  }
  EXPECT_EQ(test::read_text(script() / "client.lua"), "print('v2')\n");
  EXPECT_EQ(test::read_text(script() / "config.lua"), "Config.Price = 6\n");
}

// A backup reads the folder under the same rule: while a writer holds the
// script folder or a folder above it, every command that backs the folder up
// waits, then gives up, so no backup holds part of an update; other readers
// do not hold it up.
TEST_F(NestedServer, BackupsWaitForAWriterOfTheFolderAndNotForReaders) {
  const json manifest = test::update_manifest("myres", "2.0.0", json::array(), false);
  const std::vector<std::pair<std::string, json>> backers = {
      {"create_backup", {{"scriptPath", script().string()}, {"scriptSlug", "myres"}, {"reason", "test"}}},
      {"plan_update", {{"serverPath", srv().string()}, {"zipPath", archive().string()}, {"manifest", manifest}}},
  };
  const auto listed = [&] { return ok("list_backups", {{"scriptSlug", "myres"}})["backups"].size(); };
  const std::size_t before = listed();
  const struct {
    const char* name;
    stdfs::path held;
  } holders[] = {
      {"the script folder", script()},
      {"the server folder, as an apply finds it", srv()},
      {"the folder found above it by name", category() / "grp"},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.name);
    auto lock = lock_script_folder(h.held, std::chrono::milliseconds(0));
    ASSERT_TRUE(lock.has_value()) << lock.error();
    expect_all_busy(backers);
  }
  EXPECT_EQ(listed(), before);

  // Another backup of the folder, or a writer of a sibling, holds no one up.
  auto reader = lock_folders_to_read({script()}, std::chrono::milliseconds(0));
  ASSERT_TRUE(reader.has_value()) << reader.error();
  auto sibling_writer = lock_script_folder(sibling(), std::chrono::milliseconds(0));
  ASSERT_TRUE(sibling_writer.has_value()) << sibling_writer.error();
  for (const auto& [command, args] : backers) ok(command, args);
  EXPECT_EQ(listed(), before + backers.size());
  // While a backup reads the folder, no writer gets in.
  EXPECT_TRUE(turned_away_now(script()));
}

// A restore swaps the restored tree in for the folder it locked: the place
// stays locked until the restore ends, so a second restore or an apply that
// comes after the swap is turned away as before it; a restore killed there
// leaves no lock behind.
TEST_F(NestedServer, ARestoreHoldsThePlaceOfTheFolderUntilItEnds) {
  const json manifest = test::update_manifest("myres", "2.0.0", json::array(), false);
  const std::vector<std::pair<std::string, json>> others = {
      {"restore_backup", {{"backupId", backup_id_}}},
      {"apply_update", {{"serverPath", srv().string()}, {"zipPath", archive().string()}, {"manifest", manifest}}},
  };
  test::write_file(script(), "client.lua", "print('edited')\n");
  bool reached = false;
  auto restored = restore_backup_in_stages(backup_id_, [&] {
    reached = true;
    EXPECT_EQ(test::read_text(script() / "client.lua"), "print('v1')\n");
    EXPECT_TRUE(turned_away_now(script()));
    expect_all_busy(others);
  });
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_TRUE(reached);
  EXPECT_EQ(test::read_text(script() / "client.lua"), "print('v1')\n");
  EXPECT_FALSE(turned_away_now(script()));

  // Killed right after the swap: its locks go with it, and the next command
  // writes.
  test::write_file(script(), "client.lua", "print('edited again')\n");
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    static_cast<void>(restore_backup_in_stages(backup_id_, [] { ::_exit(0); }));
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::read_text(script() / "client.lua"), "print('v1')\n");
  ok("apply_update", others[1].second);
  EXPECT_EQ(test::read_text(script() / "client.lua"), "print('v2')\n");
}

// Staging folders beside the script folder: those of restores that are gone
// are removed by the next restore; held ones, links and names of other
// scripts stay, and nothing outside is touched.
TEST_F(NestedServer, ARestoreRemovesWhatKilledRestoresLeftBeside) {
  const stdfs::path beside = category() / "grp";
  const stdfs::path outside = root() / "outside";
  test::write_file(outside, "keep.lua", "-- not the server's\n");
  std::vector<fs::FileLock> held;
  const struct {
    const char* name;
    const char* entry;
    std::function<void(const stdfs::path&)> make;
    bool removed;
  } cases[] = {
      {"a killed restore's staging folder", ".myres.kestravon-restore-999-0",
       [](const stdfs::path& at) {
         test::write_file(at, "lock");
         test::write_file(at, "tree/fxmanifest.lua", "version '1.0.0'\n");
       },
       true},
      {"one left by a build without lock files", ".myres.kestravon-restore-4242-1",
       [](const stdfs::path& at) { test::write_file(at, "fxmanifest.lua", "version '1.0.0'\n"); }, true},
      {"one killed before its lock file was made", ".myres.kestravon-restore-31-2",
       [](const stdfs::path& at) { stdfs::create_directories(at); }, true},
      {"one whose lock file is a link", ".myres.kestravon-restore-6-0",
       [&](const stdfs::path& at) {
         stdfs::create_directories(at);
         stdfs::create_symlink(outside / "keep.lua", at / "lock");
       },
       true},
      {"one whose restore still runs", ".myres.kestravon-restore-777-0",
       [&](const stdfs::path& at) {
         test::write_file(at, "tree/fxmanifest.lua", "version '1.0.0'\n");
         auto lock = fs::try_lock_file(at / "lock", fs::LockMode::Exclusive, fs::LockFileCreation::Create);
         ASSERT_TRUE(lock.has_value());
         held.push_back(std::move(*lock));
       },
       false},
      {"a link named like one", ".myres.kestravon-restore-5-0",
       [&](const stdfs::path& at) { stdfs::create_directory_symlink(outside, at); }, false},
      {"another script's staging folder", ".other.kestravon-restore-1-0",
       [](const stdfs::path& at) { test::write_file(at, "tree/fxmanifest.lua"); }, false},
      {"a name that only begins like one", ".myres.kestravon-restore-1.bak",
       [](const stdfs::path& at) { test::write_file(at, "fxmanifest.lua"); }, false},
  };
  for (const auto& c : cases) c.make(beside / c.entry);
  test::write_file(script(), "client.lua", "print('edited')\n");

  ok("restore_backup", {{"backupId", backup_id_}});

  EXPECT_EQ(test::read_text(script() / "client.lua"), "print('v1')\n");
  EXPECT_EQ(test::read_text(outside / "keep.lua"), "-- not the server's\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stdfs::exists(stdfs::symlink_status(beside / c.entry)), !c.removed);
  }
  EXPECT_EQ(test::read_text(beside / ".myres.kestravon-restore-777-0" / "tree" / "fxmanifest.lua"),
            "version '1.0.0'\n");
  // The restore's own staging folder went too.
  std::vector<std::string> left;
  for (const auto& entry : stdfs::directory_iterator(beside)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".myres.kestravon-restore-1.bak", ".myres.kestravon-restore-5-0",
                                            ".myres.kestravon-restore-777-0", ".other.kestravon-restore-1-0", "myres",
                                            "other"}));
}

uid_t nobody_uid() {
  const passwd* pw = ::getpwnam("nobody");
  return pw != nullptr ? pw->pw_uid : 65534;
}

// A group that is not root's: the game account's, say.
constexpr gid_t kOtherGroup = 100;
constexpr gid_t kNoGroupChange = static_cast<gid_t>(-1);

// Run as root, no command writes into a tree that another account could
// change under it (rename a folder, put a link in its place): each is refused
// with one message naming the folder, and nothing changes.
TEST_F(NestedServer, AsRootEveryWriterRefusesATreeAnotherAccountCanChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "the refusal is root's";
  const uid_t nobody = nobody_uid();
  const std::string owned_by = "it belongs to " + std::string(::getpwuid(nobody) ? ::getpwuid(nobody)->pw_name : "");
  const std::string others = "accounts other than root may write to it";
  const struct {
    const char* name;
    stdfs::path folder;  // the folder changed, and the one the refusal names
    bool chown_to_nobody;
    gid_t group;
    stdfs::perms mode;
    std::string why;
  } cases[] = {
      {"the script folder belongs to the game account", script(), true, kNoGroupChange, stdfs::perms(0755), owned_by},
      {"a folder inside it belongs to the game account", script() / "client", true, kNoGroupChange, stdfs::perms(0700),
       owned_by},
      {"the folder above it belongs to the game account", category(), true, kNoGroupChange, stdfs::perms(0755),
       owned_by},
      {"the server folder is open to another group", srv(), false, kOtherGroup, stdfs::perms(0775), others},
      {"a folder inside it is open to another group", script() / "client", false, kOtherGroup, stdfs::perms(0770),
       others},
      {"the folder above it is open to all", category(), false, kNoGroupChange, stdfs::perms(0777), others},
      {"a folder inside it is open to all, even sticky", script() / "client", false, kNoGroupChange,
       stdfs::perms(01777), others},
  };
  stdfs::create_directories(script() / "client");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const stdfs::perms was = stdfs::status(c.folder).permissions();
    ASSERT_EQ(::chown(c.folder.c_str(), c.chown_to_nobody ? nobody : static_cast<uid_t>(-1), c.group), 0);
    stdfs::permissions(c.folder, c.mode);
    const Snapshot before = snapshot_tree(root());
    for (const auto& [command, args] : writers()) {
      SCOPED_TRACE(command);
      EXPECT_EQ(refused(command, args), "Refusing to write as root into " + c.folder.string() + ": " + c.why +
                                            ". Run Kestravon as the account that owns the server.");
    }
    EXPECT_EQ(snapshot_tree(root()), before);
    ASSERT_EQ(::chown(c.folder.c_str(), 0, 0), 0);
    stdfs::permissions(c.folder, was);
  }
}

// The group root holds root alone: a tree that root unpacked under the
// umask 002 (0775 folders, 0664 files, all root:root) is root's own, and
// every writer goes ahead in it.
TEST_F(NestedServer, AsRootATreeOpenToTheGroupRootIsRootsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "the refusal is root's";
  stdfs::create_directories(script() / "client");
  for (const auto& entry : stdfs::recursive_directory_iterator(root())) {
    ASSERT_EQ(::lchown(entry.path().c_str(), 0, 0), 0) << entry.path();
    if (entry.is_symlink()) continue;
    stdfs::permissions(entry.path(), stdfs::perms(entry.is_directory() ? 0775 : 0664));
  }
  stdfs::permissions(root(), stdfs::perms(0775));
  for (const auto& [command, args] : writers()) {
    SCOPED_TRACE(command);
    ok(command, args);
  }
  EXPECT_EQ(test::read_text(script() / "client.lua"), "print('v2')\n");
  EXPECT_EQ(test::read_text(script() / "config.lua"), "Config.Price = 6\n");
}

// A folder above with the sticky bit, as the system's temporary folder, lets
// no one else move root's folders in it: every writer goes ahead.
TEST_F(NestedServer, AsRootASharedStickyFolderAboveIsNoRefusal) {
  stdfs::permissions(root(), stdfs::perms(01777));
  for (const auto& [command, args] : writers()) {
    SCOPED_TRACE(command);
    ok(command, args);
  }
  EXPECT_EQ(test::read_text(script() / "config.lua"), "Config.Price = 6\n");
}

// Two accounts that may both write the server see one lock: while one
// account holds the script folder, the other's commands are turned away,
// whatever settings folder each has.
TEST_F(NestedServer, AnotherAccountsHeldFolderTurnsEveryWriterAway) {
  auto lock = lock_script_folder(script(), std::chrono::milliseconds(0));
  ASSERT_TRUE(lock.has_value()) << lock.error();
  // The second account's own settings, with the same backups in them.
  stdfs::copy(root() / "appdata", root() / "second", stdfs::copy_options::recursive);
  env_.set("APPDATA", (root() / "second").string());
  stdfs::permissions(root(), stdfs::perms(0755));
  const Snapshot before = snapshot_tree(srv());
  test::as_ordinary_user(root(), [&] {
    for (const auto& [command, args] : writers()) {
      SCOPED_TRACE(command);
      EXPECT_EQ(refused(command, args), kServerBusy);
    }
  });
  EXPECT_EQ(snapshot_tree(srv()), before);
}

class RefusedMembers : public test::CommandFixture {};

// Members that the extraction refuses are listed in member order among the
// files written, as failures with their reason; nothing is written for them.
TEST_F(RefusedMembers, ShowInTheUpdatesActionsAsFailures) {
  const stdfs::path script = resources() / "[cat]" / "myres";
  test::write_file(script, "fxmanifest.lua", "version '1.0.0'\n");
  const struct {
    std::string name;  // the member's name in the archive
    std::string path;  // the action's path
    const char* status;
    const char* detail;
  } members[] = {
      {"myres/fxmanifest.lua", "fxmanifest.lua", "Applied", "File updated"},
      {std::string("myres/a\0b.lua", 13), std::string("a\0b.lua", 7), "Failed",
       "Skipped: the name in the archive holds a NUL byte, which no file name can"},
      {"myres/client.lua", "client.lua", "Applied", "File updated"},
      {"myres/../evil.lua", "../evil.lua", "Failed", "Skipped: the path does not stay inside the script folder"},
      {"/abs.lua", "/abs.lua", "Failed", "Skipped: the path does not stay inside the script folder"},
      {std::string("myres/z\0", 8), std::string("z\0", 2), "Failed",
       "Skipped: the name in the archive holds a NUL byte, which no file name can"},
  };
  test::ZipWriter writer;
  for (const auto& m : members) writer.add_file(m.name, "-- " + std::to_string(m.name.size()) + "\n");
  writer.write(root() / "update.zip");
  const json manifest = test::update_manifest("myres", "2.0.0", json::array(), false);

  const json args = {
      {"serverPath", server().string()}, {"zipPath", (root() / "update.zip").string()}, {"manifest", manifest}};
  const json plan = ok("plan_update", args);
  const json reply = ok("apply_update", args);

  ASSERT_EQ(reply["actions"].size(), std::size(members)) << reply.dump();
  for (std::size_t i = 0; i < std::size(members); ++i) {
    SCOPED_TRACE(i);
    const json& action = reply["actions"][i];
    EXPECT_EQ(action["path"], members[i].path);
    EXPECT_EQ(action["status"], members[i].status);
    EXPECT_EQ(action["detail"], members[i].detail);
    // The plan says the same of a refused member beforehand.
    if (members[i].status == std::string("Failed")) {
      EXPECT_EQ(plan["actions"][i], action);
    }
  }
  EXPECT_EQ(reply["success"], false);
  EXPECT_EQ(reply["applied"], 2);
  EXPECT_EQ(reply["failed"], 4);
  EXPECT_EQ(reply["message"], "Update completed with 4 error(s). Use rollback if needed. Backup: " +
                                  reply["backup_id"].get<std::string>());
  // Cut at the NUL, the names would have written "a" and "z".
  EXPECT_EQ(snapshot_tree(script), (Snapshot{{"fxmanifest.lua", "file:-- 20\n"}, {"client.lua", "file:-- 16\n"}}));
  EXPECT_FALSE(stdfs::exists(resources() / "[cat]" / "evil.lua"));
}

}  // namespace
}  // namespace kestravon
