// Planning and applying whole updates on a scratch server with real archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "backups/backup_store.h"
#include "support/zip_writer.h"
#include "updater/update_apply.h"
#include "updater/update_fixture.h"
#include "updater/update_plan.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;

// The explicit length of 20 is needed because the literal holds a NUL byte, at which a plain
// C-string constructor would stop. Starting with CFX and holding a NUL, the member is filed as
// Escrow, so it is planned as EscrowReplace and must be copied byte for byte.
const std::string kEncrypted = std::string("CFX\0\x01\x02\x03\x04 sealed bytes", 20);

// An installed script myscript with an edited config.lua and config/Makefile,
// and an update archive that wraps its files in a folder myscript/.
class UpdateFlowTest : public ::testing::Test {
 protected:
  // The script sits under the category folder [scripts], so finding it by slug must search below
  // category folders. config.lua carries "-- custom" and config/Makefile carries "-- Edited", so
  // both count as user-edited configs. shared.lua, also a config by name, has no marker.
  void SetUp() override {
    script_ = env_.resources() / "[scripts]" / "myscript";
    test::put(script_ / "fxmanifest.lua", "version '1.0.0'\n");
    test::put(script_ / "config.lua", "Config = {}\nConfig.Price = 5 -- custom\n");
    test::put(script_ / "shared.lua", "Shared = {}\n");
    test::put(script_ / "client" / "main.lua", "print('v1')\n");
    test::put(script_ / "server" / "protected.lua", "-- old protected\n");
    test::put(script_ / "config" / "Makefile", "all: -- Edited\n");

    archive_ = env_.root() / "myscript_1.1.0.zip";
    // Every member sits under myscript/, and the analysis strips that folder so the planned paths
    // are relative to the script folder. The order of these calls is the order in which the
    // actions are expected.
    test::ZipWriter()
        .add_folder("myscript/")
        .add_file("myscript/fxmanifest.lua", "version '1.1.0'\n")
        .add_file("myscript/config.lua", "Config = {}\nConfig.Price = 6\n", test::ZipMethod::Deflate)
        .add_file("myscript/shared.lua", "Shared = { new = true }\n")
        .add_file("myscript/client/main.lua", "print('v2')\n", test::ZipMethod::Deflate)
        .add_file("myscript/client/new.lua", "print('new')\n")
        .add_file("myscript/sql/install.sql", "CREATE TABLE t (id INT);\n")
        .add_file("myscript/client/enc.lua", kEncrypted)
        .add_file("myscript/config/Makefile", "all: new\n")
        .add_file("myscript/server/protected.lua", "-- new protected\n")
        .write(archive_);

    manifest_.script_slug = "myscript";
    manifest_.previous_version = "1.0.0";
    manifest_.new_version = "1.1.0";
    // The entry is relative to the script folder. It makes the plain-text server/protected.lua,
    // which is already installed, a direct replacement whose detail is "Listed as protected".
    manifest_.protected_files = {"server/protected.lua"};
  }

  // The tests expect exactly one entry after one planning or applying call, so each test's fresh
  // scratch environment must start with an empty list.
  std::vector<BackupInfo> backups() const { return load_backup_list(std::string("myscript")).backups; }

  // Its constructor runs before SetUp and points APPDATA, TMPDIR and XDG_CACHE_HOME into the
  // scratch folder.
  test::ScratchServer env_;
  fs::path script_;
  fs::path archive_;
  UpdateManifest manifest_;
};

// One row per expected action: the path relative to the script folder, the kind, the status and
// the exact detail text.
struct Expected {
  const char* path;
  ActionKind action;
  ActionStatus status;
  const char* detail;
};

// Actions are compared by index, so they must come out in archive member order. The size check is
// an ASSERT, so a list of the wrong length stops the helper before it indexes past the end.
void expect_actions(const std::vector<PlannedAction>& actions, const std::vector<Expected>& expected) {
  ASSERT_EQ(actions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(actions[i].path, expected[i].path);
    EXPECT_EQ(actions[i].action, expected[i].action);
    EXPECT_EQ(actions[i].status, expected[i].status);
    EXPECT_EQ(actions[i].detail, expected[i].detail);
  }
}

// Planning alone must classify all nine members and make one backup, while leaving the installed
// script as it was.
TEST_F(UpdateFlowTest, PlanClassifiesEveryArchiveFileAndBacksUpWithoutTouchingTheScript) {
  auto plan = build_update_plan(env_.server().string(), archive_.string(), manifest_);
  ASSERT_TRUE(plan.has_value()) << plan.error();

  using A = ActionKind;
  const ActionStatus P = ActionStatus::Pending;
  expect_actions(
      plan->actions,
      {
          {"fxmanifest.lua", A::Replace, P, "fxmanifest.lua — will be updated"},
          {"config.lua", A::ConfigConflict, P, "Config has local modifications — needs manual review"},
          {"shared.lua", A::ConfigMerge, P, "Config unchanged by user — safe to update"},
          {"client/main.lua", A::Replace, P, "Will be replaced with new version"},
          {"client/new.lua", A::NewFile, P, "New file — will be added"},
          {"sql/install.sql", A::SqlMigration, P, "SQL migration file — queued for execution"},
          {"client/enc.lua", A::EscrowReplace, P, "Protected file — direct replacement (contents never read)"},
          {"config/Makefile", A::ConfigConflict, P, "Config has local modifications — needs manual review"},
          {"server/protected.lua", A::EscrowReplace, P, "Listed as protected — direct replacement"},
      });
  EXPECT_EQ(plan->script_slug, "myscript");
  EXPECT_EQ(plan->from_version, "1.0.0");
  EXPECT_EQ(plan->to_version, "1.1.0");
  // Nine files in all. The escrow_count of 2 is client/enc.lua, by content, plus
  // server/protected.lua, by the list. The config_count of 3 is config.lua, shared.lua and
  // config/Makefile, the last a config because its path contains "config". The conflict_count of 2
  // is the two configs with markers.
  EXPECT_EQ(plan->total_files, 9u);
  EXPECT_EQ(plan->escrow_count, 2u);
  EXPECT_EQ(plan->config_count, 3u);
  EXPECT_EQ(plan->sql_count, 1u);
  EXPECT_EQ(plan->conflict_count, 2u);

  // The backup is made during planning, yet main.lua still holds v1 and new.lua has not been
  // created, so no file was written.
  const std::vector<BackupInfo> made = backups();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].id, plan->backup_id);
  EXPECT_EQ(made[0].reason, "Pre-update backup: v1.0.0 → v1.1.0");
  EXPECT_EQ(test::slurp(script_ / "client" / "main.lua"), "print('v1')\n");
  EXPECT_FALSE(fs::exists(script_ / "client" / "new.lua"));
}

// Applying replans each member and then writes it. Configs with markers get a Conflict status and
// a .kestravon-new file beside them, and every other member is copied.
TEST_F(UpdateFlowTest, ApplyWritesFilesKeepsEditedConfigsAndLeavesConflictFiles) {
  auto result = apply_update_files(env_.server().string(), archive_.string(), manifest_);
  ASSERT_TRUE(result.has_value()) << result.error();

  using A = ActionKind;
  using S = ActionStatus;
  expect_actions(
      result->actions,
      {
          {"fxmanifest.lua", A::Replace, S::Applied, "File updated"},
          {"config.lua", A::ConfigConflict, S::Conflict,
           "Local changes detected — new version saved as config.lua.kestravon-new"},
          {"shared.lua", A::ConfigMerge, S::Applied, "Config updated (no local changes detected)"},
          {"client/main.lua", A::Replace, S::Applied, "File updated"},
          {"client/new.lua", A::NewFile, S::Applied, "File updated"},
          {"sql/install.sql", A::SqlMigration, S::Applied, "SQL file placed — execute manually or via migration tool"},
          {"client/enc.lua", A::EscrowReplace, S::Applied, "Protected file replaced"},
          {"config/Makefile", A::ConfigConflict, S::Conflict,
           "Local changes detected — new version saved as Makefile..kestravon-new"},
          {"server/protected.lua", A::EscrowReplace, S::Applied, "Protected file replaced"},
      });
  EXPECT_TRUE(result->success);
  // 7 applied is the 9 members minus the 2 conflicts. Conflicts alone leave success true, and the
  // message reports how many there were.
  EXPECT_EQ(result->applied, 7u);
  EXPECT_EQ(result->skipped, 0u);
  EXPECT_EQ(result->conflicts, 2u);
  EXPECT_EQ(result->failed, 0u);
  EXPECT_EQ(result->message, "Update applied with 2 conflict(s). Review .kestravon-new files to merge manually.");

  // An edited config keeps its installed text, and the archive's version is written next to it
  // under the .kestravon-new name.
  EXPECT_EQ(test::slurp(script_ / "config.lua"), "Config = {}\nConfig.Price = 5 -- custom\n");
  EXPECT_EQ(test::slurp(script_ / "config.lua.kestravon-new"), "Config = {}\nConfig.Price = 6\n");
  EXPECT_EQ(test::slurp(script_ / "config" / "Makefile"), "all: -- Edited\n");
  EXPECT_EQ(test::slurp(script_ / "config" / "Makefile..kestravon-new"), "all: new\n");
  EXPECT_EQ(test::slurp(script_ / "client" / "main.lua"), "print('v2')\n");
  EXPECT_EQ(test::slurp(script_ / "client" / "enc.lua"), kEncrypted);
  EXPECT_EQ(test::slurp(script_ / "sql" / "install.sql"), "CREATE TABLE t (id INT);\n");
  EXPECT_EQ(test::slurp(script_ / "server" / "protected.lua"), "-- new protected\n");
  // The run's extraction folder in the cache folder must be removed once it finishes.
  EXPECT_EQ(env_.work_folders_left(), 0u);

  // Applying makes its own backup, with a reason text different from the one planning uses.
  // backup_path holds the pre-update copy, so main.lua there is still v1.
  const std::vector<BackupInfo> made = backups();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].id, result->backup_id);
  EXPECT_EQ(made[0].reason, "Pre-update: v1.0.0 → v1.1.0");
  EXPECT_EQ(test::slurp(fs::path(made[0].backup_path) / "client" / "main.lua"), "print('v1')\n");
}

TEST_F(UpdateFlowTest, ForceReplaceOverwritesEditedConfigsAndWritesNoConflictFile) {
  // With force_replace every config becomes a plain Replace, so all 9 are applied and no
  // .kestravon-new file is written.
  manifest_.force_replace = true;
  auto result = apply_update_files(env_.server().string(), archive_.string(), manifest_);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->applied, 9u);
  EXPECT_EQ(result->conflicts, 0u);
  EXPECT_EQ(result->message, "Update applied successfully. 9 files updated.");
  // Index 1 is config.lua, which would otherwise be a ConfigConflict.
  EXPECT_EQ(result->actions[1].action, ActionKind::Replace);
  EXPECT_EQ(result->actions[1].detail, "File updated");
  EXPECT_EQ(test::slurp(script_ / "config.lua"), "Config = {}\nConfig.Price = 6\n");
  EXPECT_FALSE(fs::exists(script_ / "config.lua.kestravon-new"));
  EXPECT_FALSE(fs::exists(script_ / "config" / "Makefile..kestravon-new"));
}

TEST_F(UpdateFlowTest, OneFailedCopyIsCountedAndTheOthersGoOn) {
  // A non-empty folder now stands where client/main.lua was, so copying the new file over it
  // fails.
  fs::remove(script_ / "client" / "main.lua");
  fs::create_directories(script_ / "client" / "main.lua" / "in the way");
  auto result = apply_update_files(env_.server().string(), archive_.string(), manifest_);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->failed, 1u);
  // 6 applied is 9 members minus the 2 conflicts and the 1 failed copy. One failure turns success
  // false, but the run does not stop.
  EXPECT_EQ(result->applied, 6u);
  // Index 3 is client/main.lua, following archive order.
  EXPECT_EQ(result->actions[3].status, ActionStatus::Failed);
  EXPECT_EQ(result->actions[3].detail.rfind("Failed to copy file: ", 0), 0u) << result->actions[3].detail;
  // With errors, the message names the backup id so the user can roll back.
  EXPECT_EQ(result->message, "Update completed with 1 error(s). Use rollback if needed. Backup: " + result->backup_id);
  // client/new.lua comes after the failed member and was still written.
  EXPECT_EQ(test::slurp(script_ / "client" / "new.lua"), "print('new')\n");
}

// An archive with no members plans no actions, yet both planning and applying still make a backup.
TEST_F(UpdateFlowTest, EmptyArchiveStillBacksUp) {
  const fs::path empty = env_.root() / "empty.zip";
  test::ZipWriter().write(empty);

  auto plan = build_update_plan(env_.server().string(), empty.string(), manifest_);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  EXPECT_TRUE(plan->actions.empty());
  // All counts are unsigned, so a sum of zero means each one is zero.
  EXPECT_EQ(plan->total_files + plan->escrow_count + plan->config_count + plan->sql_count + plan->conflict_count, 0u);

  auto result = apply_update_files(env_.server().string(), empty.string(), manifest_);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->message, "Update applied successfully. 0 files updated.");
  EXPECT_FALSE(backups().empty());
}

// Each case must fail in both planning and applying, with the installed main.lua untouched.
TEST_F(UpdateFlowTest, FailuresBeforeTheFilesChangeNothing) {
  const fs::path not_zip = env_.root() / "not.zip";
  test::put(not_zip, "this is not an archive");
  struct Case {
    const char* name;
    std::string server;
    std::string slug;
    std::string zip;
    const char* message_start;
    bool backup_made;
  };
  // Only the "not an archive" case gets past the server and slug checks, and it fails after the
  // backup. It must stay last, because backups pile up in this one fixture across iterations, and
  // a backup made earlier would break the later empty-list checks.
  const Case cases[] = {
      {"no server", (env_.root() / "gone").string(), "myscript", archive_.string(), "Directory does not exist", false},
      {"empty slug", env_.server().string(), "", archive_.string(), "Script '' not found in server resources directory",
       false},
      {"slug with a path", env_.server().string(), "[scripts]/myscript", archive_.string(),
       "Script '[scripts]/myscript' not found in server resources directory", false},
      {"slug climbing", env_.server().string(), "../resources", archive_.string(),
       "Script '../resources' not found in server resources directory", false},
      {"not an archive", env_.server().string(), "myscript", not_zip.string(), "Invalid ZIP", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The slug must name a folder exactly. A path, an empty name or ".." is not found even though
    // it would resolve to an existing folder.
    manifest_.script_slug = c.slug;
    auto plan = build_update_plan(c.server, c.zip, manifest_);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().rfind(c.message_start, 0), 0u) << plan.error();
    auto result = apply_update_files(c.server, c.zip, manifest_);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().rfind(c.message_start, 0), 0u) << result.error();
    EXPECT_EQ(backups().empty(), !c.backup_made);
    EXPECT_EQ(test::slurp(script_ / "client" / "main.lua"), "print('v1')\n");
  }
}

// A folder left at the former shared extraction place must not be merged into the update or
// removed. Each run extracts into its own folder in the cache folder.
TEST_F(UpdateFlowTest, AFolderLeftAtTheOldWorkPlaceIsNeitherUsedNorTouched) {
  test::put(env_.old_work_folder("myscript") / "stale.lua", "left from an earlier run");
  auto result = apply_update_files(env_.server().string(), archive_.string(), manifest_);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->actions.size(), 9u);
  EXPECT_FALSE(fs::exists(script_ / "stale.lua"));
  // The stale file is still there with its content unchanged.
  EXPECT_EQ(test::slurp(env_.old_work_folder("myscript") / "stale.lua"), "left from an earlier run");
  // The run's own folder is gone.
  EXPECT_EQ(env_.work_folders_left(), 0u);
}

TEST_F(UpdateFlowTest, PathWrittenTwiceGetsTwoActionsAndTheLaterContent) {
  const fs::path twice = env_.root() / "twice.zip";
  // [a] and [b] are category folders that get stripped, so both x.lua members land at the top of
  // the script folder.
  test::ZipWriter()
      .add_file("readme.txt", "read me")
      .add_file("[a]/x.lua", "first")
      .add_file("[b]/x.lua", "second")
      .write(twice);
  auto result = apply_update_files(env_.server().string(), twice.string(), manifest_);
  ASSERT_TRUE(result.has_value()) << result.error();
  using A = ActionKind;
  const ActionStatus S = ActionStatus::Applied;
  // Each member's action is decided when it is reached, after earlier writes. The first x.lua
  // finds no file and is NewFile, and the second finds the first one's file and is Replace.
  expect_actions(result->actions, {
                                      {"readme.txt", A::NewFile, S, "File updated"},
                                      {"x.lua", A::NewFile, S, "File updated"},
                                      {"x.lua", A::Replace, S, "File updated"},
                                  });
  EXPECT_EQ(result->applied, 3u);
  // The later member's content wins.
  EXPECT_EQ(test::slurp(script_ / "x.lua"), "second");
  EXPECT_EQ(env_.work_folders_left(), 0u);
}

}  // namespace
}  // namespace kestravon
