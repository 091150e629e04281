// Backups are whole or absent, through the command handler: a deletion cut
// short at any step leaves no listed backup with files missing, a restore
// refuses an incomplete backup, a restore that fails leaves the script folder
// exactly as it was, and a store overlapping the script folder is refused.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "backups/backup_store.h"
#include "commands/command_fixture.h"
#include "support/file_tree.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Snapshot;
using test::snapshot_tree;

class BackupSafety : public test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    script_ = resources() / "myscript";
    test::write_file(script_, "fxmanifest.lua", "version '1.0.0'\n");
    for (int i = 0; i < 4; ++i) test::write_file(script_, "f" + std::to_string(i) + ".lua", "-- f" + std::to_string(i));
    test::write_file(script_, "client/main.lua", "print('v1')\n");
    test::write_file(script_, ".env", "SECRET=1\n");
  }

  json create() {
    return ok("create_backup", {{"scriptPath", script_.string()}, {"scriptSlug", "myscript"}, {"reason", "test"}});
  }
  fs::path store() const { return root() / "appdata" / "Kestravon" / "backups"; }
  std::size_t listed() { return ok("list_backups", {{"scriptSlug", "myscript"}})["backups"].size(); }
  void set_backup_path(const fs::path& path) {
    json cfg = ok("get_config", json::object());
    cfg["backup_path"] = path.string();
    ok("save_config", {{"cfg", cfg}});
  }

  fs::path script_;
};

TEST_F(BackupSafety, ADeletionCutShortLeavesNoListedPartialBackup) {
  struct Case {
    const char* name;
    int steps;  // steps the deletion may take before it is stopped
  } cases[] = {
      {"stopped before it starts", 0}, {"stopped once unlisted", 1},     {"stopped after one file", 2},
      {"stopped halfway", 5},          {"stopped before the folder", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json backup = create();
    const std::string id = backup.value("id", "");
    ASSERT_EQ(backup.value("file_count", 0), 7);
    const Snapshot backed_up = test::snapshot_tree(script_);
    test::write_file(script_, "added.lua", "-- later\n");
    const Snapshot changed = test::snapshot_tree(script_);

    int left = c.steps;
    ASSERT_TRUE(delete_backup_in_steps(id, [&left] { return left-- > 0; }).has_value());

    if (c.steps == 0) {
      EXPECT_EQ(listed(), 1u);
      ok("restore_backup", {{"backupId", id}});
      EXPECT_EQ(test::snapshot_tree(script_), backed_up);
    } else {
      EXPECT_EQ(listed(), 0u);
      EXPECT_EQ(refused("restore_backup", {{"backupId", id}}), "Backup metadata not found");
      EXPECT_EQ(test::snapshot_tree(script_), changed);
    }
    // Deleting again finishes the job.
    EXPECT_EQ(ok("delete_backup", {{"backupId", id}}), json(nullptr));
    EXPECT_FALSE(fs::exists(store() / id));
    fs::remove(script_ / "added.lua");
  }
}

TEST_F(BackupSafety, RestoreRefusesABackupMissingFiles) {
  const std::string id = create().value("id", "");
  fs::remove(store() / id / "f1.lua");
  fs::remove_all(store() / id / "client");
  test::write_file(script_, "added.lua", "-- later\n");
  const Snapshot before = test::snapshot_tree(script_);
  EXPECT_EQ(refused("restore_backup", {{"backupId", id}}), "Backup is incomplete: only 5 of 7 files are present");
  EXPECT_EQ(test::snapshot_tree(script_), before);
}

TEST_F(BackupSafety, ARestoreThatFailsLeavesTheFolderAsItWas) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& backup)> damage;
    const char* message;
  } cases[] = {
      {"a folder kept by a hidden file where the backup has a file",
       [this](const fs::path&) {
         fs::remove(script_ / "f2.lua");
         test::write_file(script_, "f2.lua/.keep", "mine\n");
       },
       "Failed to restore f2.lua: Is a directory; the script folder was left unchanged"},
      {"a file of the backup that cannot be copied",
       [](const fs::path& backup) {
         fs::remove(backup / "f2.lua");
         ASSERT_EQ(::mkfifo((backup / "f2.lua").c_str(), 0644), 0);
       },
       "Failed to restore f2.lua: Invalid argument; the script folder was left unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = create().value("id", "");
    test::write_file(script_, "added.lua", "-- later\n");
    test::write_file(script_, "f0.lua", "-- edited\n");
    c.damage(store() / id);
    const Snapshot before = test::snapshot_tree(script_);
    const Snapshot neighbours = test::snapshot_tree(resources());

    EXPECT_EQ(refused("restore_backup", {{"backupId", id}}), c.message);
    EXPECT_EQ(test::snapshot_tree(script_), before);
    EXPECT_EQ(test::snapshot_tree(resources()), neighbours);  // no staging folder left behind

    ok("delete_backup", {{"backupId", id}});
    fs::remove_all(script_ / "f2.lua");
    test::write_file(script_, "f2.lua", "-- f2");
  }
}

TEST_F(BackupSafety, ARestoreEndsAsTheClearingPassesWould) {
  fs::create_symlink("f0.lua", script_ / "alias.lua");
  const std::string id = create().value("id", "");
  const Snapshot backed_up = test::snapshot_tree(script_);
  // Later: edits, a new plain file and folder, a new hidden file, a new link,
  // and a hidden file inside a new folder.
  test::write_file(script_, "f0.lua", "-- edited\n");
  test::write_file(script_, "added.lua", "-- later\n");
  test::write_file(script_, "newdir/deep/x.lua", "x");
  test::write_file(script_, ".added", "keep\n");
  test::write_file(script_, ".env", "SECRET=2\n");
  test::write_file(script_, "kept/.keep", "");
  test::write_file(script_, "kept/plain.lua", "x");
  fs::create_symlink("client", script_ / "link_to_client");

  const json restored = ok("restore_backup", {{"backupId", id}});
  EXPECT_EQ(restored.value("id", ""), id);
  Snapshot expected = backed_up;
  expected[".added"] = "file:keep\n";
  expected["kept"] = "folder";
  expected["kept/.keep"] = "file:";
  expected["link_to_client"] = "link:client";
  EXPECT_EQ(test::snapshot_tree(script_), expected);                        // .env comes from the backup: its copy wins
  EXPECT_EQ(test::snapshot_tree(resources()).size(), expected.size() + 1);  // nothing beside the script folder
}

TEST_F(BackupSafety, AStoreOverlappingTheScriptFolderIsRefused) {
  const std::string id = create().value("id", "");
  struct Case {
    const char* name;
    fs::path store;
  } cases[] = {
      {"the script folder itself", script_},
      {"inside the script folder", script_ / "backups"},
      {"around the script folder", resources()},
  };
  const std::string refusal = "Backup location overlaps the script folder: " + script_.string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_backup_path(c.store);
    test::write_file(script_, "added.lua", "-- later\n");
    const Snapshot before = test::snapshot_tree(script_);
    EXPECT_EQ(refused("create_backup", {{"scriptPath", script_.string()}, {"scriptSlug", "myscript"}, {"reason", "x"}}),
              refusal);
    EXPECT_EQ(test::snapshot_tree(script_), before);

    // A backup found in such a store is not restored.
    fs::create_directories(c.store);
    fs::copy(store() / id, c.store / id, fs::copy_options::recursive);
    const Snapshot with_backup = test::snapshot_tree(script_);
    EXPECT_EQ(refused("restore_backup", {{"backupId", id}}), refusal);
    EXPECT_EQ(test::snapshot_tree(script_), with_backup);
    fs::remove_all(c.store / id);
    std::error_code ec;
    fs::remove(script_ / "backups", ec);
  }
}

// An empty backup folder setting names no folder: every command that uses it
// takes the default store, so nothing lands in the current folder and every
// backup made is listed, restored and deleted.
TEST_F(BackupSafety, AnEmptyBackupFolderSettingMeansTheDefaultStore) {
  set_backup_path("");
  const fs::path cwd = root() / "cwd";
  fs::create_directories(cwd);
  const fs::path previous = fs::current_path();
  fs::current_path(cwd);
  const std::string made = create().value("id", "");
  const json backups = ok("list_backups", {{"scriptSlug", "myscript"}});
  const json restored = ok("restore_backup", {{"backupId", made}});
  const json deleted = ok("delete_backup", {{"backupId", made}});
  fs::current_path(previous);

  EXPECT_TRUE(fs::is_empty(cwd));
  ASSERT_EQ(backups["backups"].size(), 1u) << backups.dump();
  EXPECT_EQ(backups["backups"][0]["id"], made);
  EXPECT_EQ(backups["backups"][0]["backup_path"], (store() / made).string());
  EXPECT_EQ(restored["backup_path"], (store() / made).string()) << restored.dump();
  EXPECT_TRUE(deleted.is_null()) << deleted.dump();
  EXPECT_FALSE(fs::exists(store() / made));
}

}  // namespace
}  // namespace kestravon
