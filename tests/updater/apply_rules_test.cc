/*
 * Tests the updater's rules: how paths are classified as configuration, when content counts as
 * protected, how copy_with_dirs places a file and which folders it flushes, which action
 * apply_file chooses and its outcome for each rule, what failure details look like, and how
 * apply_summary ranks errors, conflicts and success.
 */
#include "updater/apply_rules.h"

#include <gtest/gtest.h>

#include "support/flush_trace.h"
#include "updater/update_apply.h"
#include "updater/update_fixture.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;

TEST(UpdateConfigPath, ByLowerCasePathAndEnding) {
  struct Case {
    const char* path;
    bool config;
  };
  // The table pins the edges: "config" anywhere in the path counts even with an unrelated ending,
  // json counts except for a bare package.json and a file under packages/, and anything after .lua
  // stops a match.
  const Case cases[] = {
      {"config.lua", true},
      {"client/myconfig/x.txt", true},
      {"shared.lua", true},
      {"lib/settings.lua", true},
      {"locales.lua", true},
      {"data.yaml", true},
      {"data.yml", true},
      {"data.json", true},
      {"package.json", false},
      {"config/package.json", true},
      {"packages/data.json", false},
      {"client.lua", false},
      {"shared.lua.bak", false},
      {"readme.md", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_update_config_path(c.path), c.config);
  }
}

TEST(ProtectedContent, ElevenBytesAndANulInTheFirstHundredOrInvalidUtf8) {
  test::ScratchDir scratch;
  struct Case {
    const char* name;
    std::string bytes;
    bool protected_content;
  };
  // Boundaries: a NUL counts in an 11-byte file but not in a 10-byte one, at index 99 but not at
  // index 100, and invalid UTF-8 counts in a 501-byte file but not in a 4-byte one.
  const Case cases[] = {
      {"ten bytes with nul", std::string("abc\0defghi", 10), false},
      {"eleven bytes with nul", std::string("abc\0defghij", 11), true},
      {"nul as the 100th byte", std::string(99, 'a') + std::string(1, '\0'), true},
      {"nul as the 101st byte", std::string(100, 'a') + std::string(1, '\0'), false},
      {"invalid utf-8 late", std::string(500, 'a') + "\xff", true},
      {"invalid utf-8 but short", "abc\xff", false},
      {"plain text", "print('hello world')\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same file name is used for every case, and put overwrites it each time.
    const fs::path file = scratch.path() / "f.lua";
    test::put(file, c.bytes);
    EXPECT_EQ(has_protected_content(file), c.protected_content);
  }
  // A file that cannot be read answers false rather than protected.
  EXPECT_FALSE(has_protected_content(scratch.path() / "missing.lua"));
}

TEST(CopyWithDirs, CreatesParentsAndReportsEachStepsFailure) {
  test::ScratchDir scratch;
  const fs::path src = scratch.path() / "src.txt";
  test::put(src, "new");

  // One placement serves every copy in this test.
  Placement placement(scratch.path() / "work");
  {
    // The file, then each folder that gained a name, once.
    const test::FlushTrace trace(scratch.path());
    // The expected flushes are the temporary file, then scratch, a and b, each of which gained a
    // new name.
    ASSERT_TRUE(copy_with_dirs(src, scratch.path() / "a" / "b" / "c.txt", placement).has_value());
    EXPECT_FALSE(placement.finish());
    const std::vector<std::string> flushed = {
        "file " + (scratch.path() / "a" / "b" / ".kestravon-tmp-").string(), "folder " + scratch.path().string(),
        "folder " + (scratch.path() / "a").string(), "folder " + (scratch.path() / "a" / "b").string()};
    std::vector<std::string> lines = trace.lines();
    ASSERT_EQ(lines.size(), flushed.size());
    // The temporary file's name continues past the .kestravon-tmp- prefix, so only that prefix is
    // compared.
    lines[0] = lines[0].substr(0, flushed[0].size());
    EXPECT_EQ(lines, flushed);
  }
  EXPECT_EQ(test::slurp(scratch.path() / "a" / "b" / "c.txt"), "new");

  test::put(scratch.path() / "existing.txt", "old content");
  // Copying over an existing file replaces its content.
  ASSERT_TRUE(copy_with_dirs(src, scratch.path() / "existing.txt", placement).has_value());
  EXPECT_EQ(test::slurp(scratch.path() / "existing.txt"), "new");

  test::put(scratch.path() / "file", "x");
  // A path that runs through a regular file makes folder creation fail; rfind at position 0 equal
  // to 0 is a starts-with check.
  auto under_file = copy_with_dirs(src, scratch.path() / "file" / "sub" / "c.txt", placement);
  ASSERT_FALSE(under_file.has_value());
  EXPECT_EQ(under_file.error().rfind("Failed to create directory: ", 0), 0u) << under_file.error();

  auto missing = copy_with_dirs(scratch.path() / "nope", scratch.path() / "d.txt", placement);
  ASSERT_FALSE(missing.has_value());
  // A missing source gives the exact message shown.
  EXPECT_EQ(missing.error(), "Failed to copy file: No such file or directory");
}

// One extracted file and its installed copy.
class ApplyFileTest : public ::testing::Test {
 protected:
  fs::path source(const std::string& path) const { return scratch_.path() / "work" / path; }
  fs::path target(const std::string& path) const { return scratch_.path() / "script" / path; }

  PlannedAction apply(const std::string& path) {
    // The protected set is rebuilt from manifest_ on each call, so a case's change to
    // protected_files takes effect.
    return apply_file(path, source(path), target(path), manifest_, protected_path_set(manifest_), placement_);
  }

  test::ScratchDir scratch_;
  // Declared after scratch_ so that scratch_ exists when this initializer reads its path.
  Placement placement_{scratch_.path() / "work"};
  UpdateManifest manifest_;
};

TEST_F(ApplyFileTest, RulesInOrderWithTheirOutcomes) {
  struct Case {
    const char* name;
    const char* path;
    std::string new_bytes;
    std::optional<std::string> installed;
    bool force;
    ActionKind action;
    ActionStatus status;
    const char* detail;
    std::string after;  // the installed copy afterwards
  };
  using A = ActionKind;
  using S = ActionStatus;
  // 15 bytes with a NUL at index 3 is protected by the content rule.
  const std::string binary = std::string("CFX\0\x01\x02garbage!", 15);
  // Content protection beats the config rule (shared.lua), force turns a conflict into a Replace,
  // an uppercase .SQL still counts as SQL, and fxmanifest.lua is handled as an ordinary file.
  const Case cases[] = {
      {"listed and marked", "config.lua", "new", "x -- custom", false, A::EscrowReplace, S::Applied,
       "Protected file replaced", "new"},
      {"protected by content", "client/c.lua", binary, "old", false, A::EscrowReplace, S::Applied,
       "Protected file replaced", binary},
      {"protected by content beats config", "shared.lua", binary, "-- custom", false, A::EscrowReplace, S::Applied,
       "Protected file replaced", binary},
      {"sql", "sql/install.SQL", "CREATE", std::nullopt, false, A::SqlMigration, S::Applied,
       "SQL file placed — execute manually or via migration tool", "CREATE"},
      {"ordinary new", "client/main.lua", "print(1)", std::nullopt, false, A::NewFile, S::Applied, "File updated",
       "print(1)"},
      {"ordinary existing", "client/main.lua", "print(2)", "print(1)", false, A::Replace, S::Applied, "File updated",
       "print(2)"},
      {"manifest is ordinary", "fxmanifest.lua", "fx", "old", false, A::Replace, S::Applied, "File updated", "fx"},
      {"marked config forced", "cfg/config.lua", "new", "x -- custom", true, A::Replace, S::Applied, "File updated",
       "new"},
      {"marked config", "cfg/config.lua", "new", "x -- custom", false, A::ConfigConflict, S::Conflict,
       "Local changes detected — new version saved as config.lua.kestravon-new", "x -- custom"},
      {"marked config without extension", "config/Makefile", "new", "-- edited", false, A::ConfigConflict, S::Conflict,
       "Local changes detected — new version saved as Makefile..kestravon-new", "-- edited"},
      {"unmarked config", "settings.json", "{}", "{\"a\":1}", false, A::ConfigMerge, S::Applied,
       "Config updated (no local changes detected)", "{}"},
      {"missing config", "locales.lua", "L", std::nullopt, false, A::ConfigMerge, S::Applied,
       "Config updated (no local changes detected)", "L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case resets force, the protected list and the installed tree, so nothing carries over
    // between cases.
    manifest_.force_replace = c.force;
    manifest_.protected_files = {"config.lua"};
    fs::remove_all(target(""));
    test::put(source(c.path), c.new_bytes);
    if (c.installed) test::put(target(c.path), *c.installed);

    const PlannedAction action = apply(c.path);
    EXPECT_EQ(action.path, c.path);
    EXPECT_EQ(action.action, c.action);
    EXPECT_EQ(action.status, c.status);
    EXPECT_EQ(action.detail, c.detail);
    EXPECT_EQ(test::slurp(target(c.path)), c.after);
    // The conflict copy is the file name, plus "." when it has no extension, plus .kestravon-new:
    // config.lua.kestravon-new, or Makefile..kestravon-new.
    const fs::path conflict =
        target(c.path).parent_path() /
        (fs::path(c.path).filename().string() + (fs::path(c.path).has_extension() ? "" : ".") + ".kestravon-new");
    // The conflict copy exists only in conflict cases, and there it holds the new bytes.
    EXPECT_EQ(fs::exists(conflict), c.status == S::Conflict);
    if (c.status == S::Conflict) {
      EXPECT_EQ(test::slurp(conflict), c.new_bytes);
    }
  }
}

TEST_F(ApplyFileTest, FailuresCarryTheMessageAsDetail) {
  test::put(source("client/a.lua"), "a");
  // A file where the client folder should be makes creating the folder fail; the action is still
  // reported as Replace.
  test::put(target("client"), "a file where a folder should be");
  const PlannedAction ordinary = apply("client/a.lua");
  EXPECT_EQ(ordinary.action, ActionKind::Replace);
  EXPECT_EQ(ordinary.status, ActionStatus::Failed);
  EXPECT_EQ(ordinary.detail.rfind("Failed to create directory: ", 0), 0u) << ordinary.detail;

  test::put(source("install.sql"), "s");
  // A folder at the SQL target makes the copy itself fail.
  fs::create_directories(target("install.sql"));
  const PlannedAction sql = apply("install.sql");
  EXPECT_EQ(sql.action, ActionKind::SqlMigration);
  EXPECT_EQ(sql.status, ActionStatus::Failed);
  EXPECT_EQ(sql.detail.rfind("Failed to copy file: ", 0), 0u) << sql.detail;

  test::put(source("config.lua"), "new");
  test::put(target("config.lua"), "-- custom");
  // A non-empty folder at the conflict path blocks saving the new version, and the installed copy
  // stays as it was.
  fs::create_directories(target("config.lua.kestravon-new/x"));
  const PlannedAction conflict = apply("config.lua");
  EXPECT_EQ(conflict.action, ActionKind::ConfigConflict);
  EXPECT_EQ(conflict.status, ActionStatus::Failed);
  EXPECT_EQ(conflict.detail.rfind("Failed to save conflict file: ", 0), 0u) << conflict.detail;
  EXPECT_EQ(test::slurp(target("config.lua")), "-- custom");
}

TEST(ApplySummary, FailuresThenConflictsThenSuccess) {
  // Any error outranks conflicts, and only the error message names the backup; the success message
  // reports the first count.
  EXPECT_EQ(apply_summary(9, 2, 1, "s_20250101_000000"),
            "Update completed with 1 error(s). Use rollback if needed. Backup: s_20250101_000000");
  EXPECT_EQ(apply_summary(5, 2, 0, "b"),
            "Update applied with 2 conflict(s). Review .kestravon-new files to merge manually.");
  EXPECT_EQ(apply_summary(0, 0, 0, "b"), "Update applied successfully. 0 files updated.");
  EXPECT_EQ(apply_summary(12345, 0, 0, "b"), "Update applied successfully. 12345 files updated.");
}

}  // namespace
}  // namespace kestravon
