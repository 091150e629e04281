/*
 * Exercises the backup store from start to end inside a StoreSandbox. backup_script_folder and
 * backup_script_folders copy a script folder into the configured store and add a metadata file.
 * load_backup_list reads those metadata files back, and restore_backup and delete_backup act on
 * one backup by its id. Each test builds a tree with make_tree and drives the store with a
 * scripted clock, so ids and timestamps are fixed. It then compares snapshot maps from before and
 * after; the max_backups value written by set_max_backups decides how many backups of each slug
 * survive pruning.
 */
#include "backups/backup_store.h"

#include <sys/stat.h>

#include "backups/backup_metadata.h"
#include "backups/store_fixture.h"
#include "lib/json_forms.h"

namespace kestravon {
namespace {

using namespace std::chrono_literals;
using test::StoreSandbox;
namespace stdfs = std::filesystem;

class BackupStore : public StoreSandbox {
 protected:
  // Every test backs up this one folder, whose last component matches the default slug.
  stdfs::path script() const { return root() / "resources" / "esx_garage"; }

  BackupInfo backup_at(TimePoint id_time, TimePoint done_time, const std::string& slug = "esx_garage") {
    // The first clock answer gives the id's timestamp and the next gives created_at: in the first
    // test, at() yields an id ending in 140509 and at(2s + 123456700ns) yields a created_at of
    // 14:05:11.123456700.
    auto made = backup_script_folder(script().string(), slug, "manual", clock_of({id_time, done_time}));
    EXPECT_TRUE(made.has_value()) << made.error();
    // A failed backup is recorded as a test failure but still returns an empty BackupInfo, so the
    // caller's later checks fail rather than the test stopping here.
    return made.value_or(BackupInfo{});
  }

  // A metadata file written by hand, for listing cases.
  void plant_backup(const std::string& folder, const BackupInfo& info) {
    // Only a metadata file is written, with no copied files. The folder name need not equal
    // info.id, which the pruning test relies on.
    stdfs::create_directories(backups() / folder);
    write_file(backups() / folder / kBackupMetadataName, to_pretty_json(info));
  }

  // The paths point at nothing on disk; the listing tests show that listing goes by the metadata
  // alone. size feeds total_size.
  static BackupInfo info_of(const std::string& id, const std::string& slug, const std::string& created_at,
                            std::uint64_t size = 1) {
    BackupInfo info;
    info.id = id;
    info.script_slug = slug;
    info.script_path = "/nowhere/" + slug;
    info.backup_path = "/nowhere/backups/" + id;
    info.created_at = created_at;
    info.file_count = 1;
    info.size_bytes = size;
    info.reason = "test";
    return info;
  }

  // Keeps the list's order, so tests can check the newest-first sorting.
  static std::vector<std::string> ids(const BackupList& list) {
    std::vector<std::string> out;
    for (const BackupInfo& b : list.backups) out.push_back(b.id);
    return out;
  }
};

// The tree mixes a hidden file, a hidden folder, an empty folder and two links, one relative and
// one absolute, to show that none of them is skipped or followed.
TEST_F(BackupStore, CopiesEveryEntryHiddenOnesAndLinksAndDescribesTheCopy) {
  make_tree(script(), {{"fxmanifest.lua", "fx_version 'cerulean'\n"},
                       {".env", "SECRET=1\n"},
                       {".git/HEAD", "ref: main\n"},
                       {"client/main.lua", "print(1)\n"},
                       {"empty/", ""}});
  stdfs::create_symlink("client/main.lua", script() / "alias.lua");
  stdfs::create_symlink("/etc", script() / "outside");

  const BackupInfo info = backup_at(at(), at(2s + 123456700ns));

  EXPECT_EQ(info.id, "esx_garage_20250307_140509");
  EXPECT_EQ(info.script_slug, "esx_garage");
  EXPECT_EQ(info.script_path, script().string());
  EXPECT_EQ(info.backup_path, (backups() / info.id).string());
  EXPECT_EQ(info.created_at, "2025-03-07T14:05:11.123456700+01:00");
  EXPECT_EQ(info.reason, "manual");
  // Four files and two links; a link counts the length of its target.
  EXPECT_EQ(info.file_count, 6u);
  // Here that is 22 + 9 + 10 + 9 for the files, plus 15 and 4 for the two link targets, which
  // comes to 69. The empty folder adds to neither the count nor the size.
  EXPECT_EQ(info.size_bytes, 22u + 9u + 10u + 9u + std::string("client/main.lua").size() + 4u);

  auto copy = snapshot(backups() / info.id);
  // The metadata file is the only entry the copy has beyond the source.
  EXPECT_EQ(copy.erase(std::string(kBackupMetadataName)), 1u);
  EXPECT_EQ(copy, snapshot(script()));

  const auto metadata = read_file(backups() / info.id / kBackupMetadataName);
  // The file on disk matches the pretty JSON of the returned info byte for byte.
  EXPECT_EQ(metadata, to_pretty_json(info));
}

TEST_F(BackupStore, AStoreInsideTheScriptFolderIsRefused) {
  make_tree(script(), {{"a.lua", "a\n"}});
  // This backup lands in the default store before the setting changes, and it is used below for
  // the restore case.
  const BackupInfo info = backup_at(at(), at(1s));
  AppConfig cfg = load_config();
  cfg.backup_path = (script() / "backups").string();
  ASSERT_TRUE(write_config(cfg).has_value());
  const std::string refusal = "Backup location overlaps the script folder: " + script().string();

  auto made = backup_script_folder(script().string(), "esx_garage", "manual", clock_of({at(2s)}));
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error(), refusal);
  // The refusal comes before the store folder is created.
  EXPECT_FALSE(stdfs::exists(script() / "backups"));

  // A backup found in such a store is not restored either: clearing the
  // folder would clear the backup with it.
  stdfs::create_directories(script() / "backups");
  // Moves the earlier backup from the default store under APPDATA into the overlapping store, so
  // restore_backup finds it by id there.
  stdfs::rename(root() / "appdata" / "Kestravon" / "backups" / info.id, script() / "backups" / info.id);
  write_file(script() / "added.lua", "added\n");
  // A restore would clear added.lua, so an unchanged snapshot shows nothing was cleared.
  const auto before = snapshot(script());
  auto restored = restore_backup(info.id);
  ASSERT_FALSE(restored.has_value());
  EXPECT_EQ(restored.error(), refusal);
  EXPECT_EQ(snapshot(script()), before);
}

TEST_F(BackupStore, TwoBackupsInOneSecondAreTwoSeparateStates) {
  make_tree(script(), {{"a.lua", "first\n"}, {"old.lua", "only in the first\n"}});
  const BackupInfo first = backup_at(at(), at(100ms));
  stdfs::remove(script() / "old.lua");
  write_file(script() / "a.lua", "second\n");
  // Both id instants fall in the same second, so the second id gets the suffix _2; a third gets
  // _3.
  const BackupInfo second = backup_at(at(500ms), at(600ms));

  EXPECT_EQ(first.id, "esx_garage_20250307_140509");
  EXPECT_EQ(second.id, "esx_garage_20250307_140509_2");
  // Newest first: the second backup's created_at text (600ms) sorts after the first's (100ms).
  EXPECT_EQ(ids(load_backup_list("esx_garage")), (std::vector<std::string>{second.id, first.id}));
  EXPECT_EQ(read_file(backups() / first.id / "a.lua"), "first\n");
  EXPECT_EQ(read_file(backups() / first.id / "old.lua"), "only in the first\n");
  // Each backup is a full copy of the folder at that moment, so a file removed in between is
  // absent from the later one.
  EXPECT_FALSE(stdfs::exists(backups() / second.id / "old.lua"));

  const BackupInfo third = backup_at(at(700ms), at(800ms));
  EXPECT_EQ(third.id, "esx_garage_20250307_140509_3");

  // Restoring the first backup brings back old.lua even though it was deleted from the folder.
  ASSERT_TRUE(restore_backup(first.id).has_value());
  EXPECT_EQ(read_file(script() / "a.lua"), "first\n");
  EXPECT_EQ(read_file(script() / "old.lua"), "only in the first\n");
}

TEST_F(BackupStore, PrunesToTheLimitPerSlugAndZeroKeepsNone) {
  make_tree(script(), {{"a.lua", "a\n"}});
  // A backup of another slug shows that pruning counts each slug on its own.
  plant_backup("other_1", info_of("other_1", "other", "2024-01-01T00:00:00+01:00"));

  set_max_backups(1);
  const BackupInfo one = backup_at(at(), at(1s));
  const BackupInfo two = backup_at(at(10s), at(11s));
  EXPECT_EQ(ids(load_backup_list("esx_garage")), std::vector<std::string>{two.id});
  EXPECT_FALSE(stdfs::exists(backups() / one.id));

  set_max_backups(0);
  // With a limit of zero, the backup is still made and returned, then pruned at once, so its
  // folder is gone as well. Its id ends in 140529 from the 20s offset.
  const BackupInfo three = backup_at(at(20s), at(21s));
  EXPECT_EQ(three.id, "esx_garage_20250307_140529");
  EXPECT_EQ(three.file_count, 1u);
  EXPECT_TRUE(load_backup_list("esx_garage").backups.empty());
  EXPECT_FALSE(stdfs::exists(backups() / two.id));
  EXPECT_FALSE(stdfs::exists(backups() / three.id));
  // Other slugs are never touched.
  EXPECT_EQ(ids(load_backup_list("other")), std::vector<std::string>{"other_1"});
}

TEST_F(BackupStore, PruningRemovesTheFolderNamedByTheMetadataId) {
  make_tree(script(), {{"a.lua", "a\n"}});
  set_max_backups(1);
  // The folder "renamed" holds metadata whose id is esx_garage_old. Pruning removes the folder
  // named by that id and leaves "renamed" in place.
  plant_backup("renamed", info_of("esx_garage_old", "esx_garage", "2020-01-01T00:00:00+01:00"));
  stdfs::create_directories(backups() / "esx_garage_old");
  backup_at(at(), at(1s));
  EXPECT_TRUE(stdfs::exists(backups() / "renamed"));
  EXPECT_FALSE(stdfs::exists(backups() / "esx_garage_old"));
}

TEST_F(BackupStore, ABatchPrunesEachSlugAsBackupsMadeOneByOneWould) {
  struct Case {
    const char* name;
    std::uint32_t keep;
    std::vector<std::string> slugs;  // one request each, all of script()
    std::vector<std::string> esx;    // the esx slug's backups afterwards
    std::vector<std::string> other;  // the other slug's
  };
  // The timestamp suffix that at() gives to an id.
  const std::string t = "_20250307_140509";
  const std::vector<Case> cases = {
      {"a later backup of the slug is not yet there for an earlier one's prune",
       2,
       {"esx", "esx", "esx"},
       {"esx" + t + "_3", "esx" + t + "_2"},
       {"other_old"}},
      {"each slug to its own limit", 1, {"esx", "other", "esx"}, {"esx" + t + "_2"}, {"other" + t}},
      {"zero keeps none of the batch either", 0, {"esx", "other"}, {}, {}},
  };
  make_tree(script(), {{"a.lua", "a\n"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty store that holds one old backup per slug, dated before any
    // backup of the batch.
    stdfs::remove_all(backups());
    plant_backup("esx_old", info_of("esx_old", "esx", "2020-01-01T00:00:00+01:00"));
    plant_backup("other_old", info_of("other_old", "other", "2020-01-01T00:00:00+01:00"));
    set_max_backups(c.keep);
    std::vector<BackupRequest> requests;
    // The first slugs.size() answers are all at(), and the expected ids show that every backup of
    // the batch took its id from them. The answers after those step one second per request.
    std::vector<TimePoint> instants(c.slugs.size(), at());
    for (std::size_t i = 0; i < c.slugs.size(); ++i) {
      requests.push_back({script().string(), c.slugs[i]});
      instants.push_back(at(std::chrono::seconds(1 + i)));
    }
    const BackupBatch batch = backup_script_folders(requests, "manual", clock_of(instants), {});
    ASSERT_FALSE(batch.failure.has_value()) << batch.failure->second;
    ASSERT_EQ(batch.made.size(), c.slugs.size());
    // made keeps the order of the requests.
    for (std::size_t i = 0; i < c.slugs.size(); ++i) EXPECT_EQ(batch.made[i].script_slug, c.slugs[i]);
    EXPECT_EQ(ids(load_backup_list("esx")), c.esx);
    EXPECT_EQ(ids(load_backup_list("other")), c.other);
  }
}

TEST_F(BackupStore, ABatchListsTheBackupsBeforeItsFirstFailureOnly) {
  make_tree(script(), {{"a.lua", "a\n"}});
  const std::string missing = (root() / "missing").string();
  struct Case {
    const char* name;
    BackupRequest bad;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"a missing folder", {missing, "gone"}, "Script directory not found: " + missing},
      {"a slug that names no folder", {script().string(), "a/b"}, "Invalid script slug for a backup name: a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(backups());
    const BackupBatch batch =
        backup_script_folders({{script().string(), "first"}, c.bad, {script().string(), "third"}}, "manual");
    ASSERT_TRUE(batch.failure.has_value());
    EXPECT_EQ(batch.failure->first, 1u);
    EXPECT_EQ(batch.failure->second, c.failure);
    ASSERT_EQ(batch.made.size(), 1u);
    EXPECT_EQ(batch.made[0].script_slug, "first");
    // Nothing of the later request, listed or private, is left in the store.
    std::vector<std::string> entries;
    for (const auto& entry : stdfs::directory_iterator(backups())) entries.push_back(entry.path().filename());
    // Only the first request's folder exists, with no partial folder from the failed request or
    // the one after it.
    EXPECT_EQ(entries, std::vector<std::string>{batch.made[0].id});
  }
}

TEST_F(BackupStore, ListsValidMetadataOnlyNewestFirstByText) {
  plant_backup("b", info_of("b", "s", "2025-03-07T14:00:00+01:00", 10));
  // The timestamp text is the same up to the seconds; then '.' (0x2E) sorts after '+' (0x2B), so
  // "a" lists before "b".
  plant_backup("a", info_of("a", "s", "2025-03-07T14:00:00.5+01:00", 20));
  // Compared as text: an earlier instant with a larger offset sorts first.
  plant_backup("c", info_of("c", "s", "2025-03-07T15:00:00+05:00", 30));
  // An empty slug is still a valid backup; it lists last because its text is the earliest.
  plant_backup("empty_slug", info_of("empty_slug", "", "2025-01-01T00:00:00+01:00", 40));
  // The entries from here on are all skipped: a folder without metadata, metadata that has only an
  // id, metadata with a byte that is not valid UTF-8, and a plain file in the store root.
  stdfs::create_directories(backups() / "no_metadata");
  write_file(backups() / "no_metadata" / "file.lua", "x");
  stdfs::create_directories(backups() / "broken");
  write_file(backups() / "broken" / std::string(kBackupMetadataName), "{\"id\": \"broken\"}");
  stdfs::create_directories(backups() / "not_utf8");
  std::string not_utf8 = to_pretty_json(info_of("not_utf8", "s", "2026-01-01T00:00:00+01:00"));
  // "not_utf8" becomes four bytes ending in 0xff. Its created_at is the latest of all, so it would
  // sort first if it were listed.
  not_utf8.replace(not_utf8.find("not_utf8"), 8, "not\xff");
  write_file(backups() / "not_utf8" / std::string(kBackupMetadataName), not_utf8);
  write_file(backups() / "stray_file.json", "{}");

  const BackupList all = load_backup_list(std::nullopt);
  EXPECT_EQ(ids(all), (std::vector<std::string>{"c", "a", "b", "empty_slug"}));
  // 10 + 20 + 30 + 40 = 100; the skipped entries add nothing.
  EXPECT_EQ(all.total_size, 100u);

  const BackupList only_s = load_backup_list("s");
  EXPECT_EQ(ids(only_s), (std::vector<std::string>{"c", "a", "b"}));
  // 10 + 20 + 30 = 60, only from the "s" backups.
  EXPECT_EQ(only_s.total_size, 60u);
  // The slug filter is an exact, case-sensitive match, and "" matches only the empty slug, unlike
  // nullopt, which lists all.
  EXPECT_EQ(ids(load_backup_list("")), std::vector<std::string>{"empty_slug"});
  EXPECT_TRUE(load_backup_list("S").backups.empty());
}

TEST_F(BackupStore, CreateFailures) {
  EXPECT_EQ(backup_script_folder((root() / "missing").string(), "missing", "r").error(),
            "Script directory not found: " + (root() / "missing").string());

  make_tree(script(), {{"a.lua", "a\n"}});
  // Any slug with '/', '\\' or ':' is refused, on every platform.
  for (const char* slug : {"a/b", "a\\b", "C:", "x:y"}) {
    SCOPED_TRACE(slug);
    const auto made = backup_script_folder(script().string(), slug, "r");
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), std::string("Invalid script slug for a backup name: ") + slug);
  }
  // No failed call leaves anything in the store.
  EXPECT_TRUE(stdfs::is_empty(backups()));

  // A file is no script folder: refused as a missing one, nothing written.
  const stdfs::path file = script() / "a.lua";
  EXPECT_EQ(backup_script_folder(file.string(), "a", "r").error(), "Script directory not found: " + file.string());
  EXPECT_TRUE(stdfs::is_empty(backups()));
}

TEST_F(BackupStore, RestoreClearsPlainFilesAndCopiesTheBackupBack) {
  make_tree(script(), {{"fxmanifest.lua", "manifest\n"},
                       {".env", "SECRET=1\n"},
                       {".git/HEAD", "ref: main\n"},
                       {".git/objects/aa", "object\n"},
                       {"config/config.lua", "Config = {}\n"}});
  stdfs::create_symlink("config/config.lua", script() / "alias.lua");
  const BackupInfo info = backup_at(at(), at(1s));
  // Taken after the backup, so it is the state the restore must bring back.
  const auto before = snapshot(script());

  // Later changes: an edit, a new plain file, a new hidden file, a new folder,
  // a removed file, and a link where the backup has a plain file.
  write_file(script() / "config/config.lua", "Config = {edited = true}\n");
  write_file(script() / "added.lua", "new\n");
  write_file(script() / ".added_hidden", "keep me\n");
  make_tree(script(), {{"newdir/deep/file.txt", "x"}, {"kept/.keep", ""}, {"kept/plain.txt", "x"}});
  write_file(root() / "victim.txt", "outside\n");
  stdfs::remove(script() / "fxmanifest.lua");
  // A link to a file outside the script folder now stands where the backup has a plain file.
  stdfs::create_symlink(root() / "victim.txt", script() / "fxmanifest.lua");
  // Removing .git/HEAD checks that contents inside a hidden folder are also copied back.
  stdfs::remove(script() / ".git/HEAD");

  const auto restored = restore_backup(info.id);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  // The restore returns the backup's metadata.
  EXPECT_EQ(*restored, info);

  auto after = snapshot(script());
  // Hidden files stay, and so does the folder that holds one.
  EXPECT_EQ(after.erase(".added_hidden"), 1u);
  EXPECT_EQ(after.erase("kept/.keep"), 1u);
  // "kept" stays because it holds a hidden file, but its plain.txt is cleared; newdir and
  // added.lua are gone entirely.
  EXPECT_EQ(after.erase("kept"), 1u);
  EXPECT_EQ(after, before);
  // The link that stood where the backup has a file was replaced, not written through.
  EXPECT_EQ(read_file(root() / "victim.txt"), "outside\n");
  // The backup itself is unchanged.
  EXPECT_TRUE(stdfs::exists(backups() / info.id / kBackupMetadataName));
  // The metadata file is not copied into the script folder.
  EXPECT_FALSE(stdfs::exists(script() / kBackupMetadataName));
}

TEST_F(BackupStore, RestoreAndDeleteRefuseIdsThatAreNotOnePlainComponent) {
  make_tree(script(), {{"a.lua", "a\n"}});
  backup_at(at(), at(1s));
  const auto before = snapshot(root());
  // 28 bytes: the 26-character id of the real backup, then a NUL and 'x'. A lookup that stopped at
  // the NUL would find that backup.
  const std::string cut_at_nul("esx_garage_20250307_140509\0x", 28);
  for (const std::string& id :
       {std::string(".."), std::string("."), std::string("a\\b"), std::string("C:\\x"), std::string(),
        std::string("a/b"), std::string("../appdata"), std::string("esx_garage_20250307_140509/.."), cut_at_nul}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(restore_backup(id).error(), "Backup not found: " + id);
    EXPECT_EQ(delete_backup(id).error(), "Backup not found: " + id);
  }
  EXPECT_EQ(restore_backup("nope").error(), "Backup not found: nope");
  EXPECT_EQ(delete_backup("nope").error(), "Backup not found: nope");
  // Nothing anywhere under the sandbox changed.
  EXPECT_EQ(snapshot(root()), before);
}

TEST_F(BackupStore, RestoreFailuresChangeNothing) {
  make_tree(script(), {{"a.lua", "a\n"}});
  const BackupInfo info = backup_at(at(), at(1s));

  stdfs::create_directories(backups() / "no_meta");
  // A folder without metadata and metadata that is JSON but not an object fail with different
  // messages.
  EXPECT_EQ(restore_backup("no_meta").error(), "Backup metadata not found");
  stdfs::create_directories(backups() / "bad_meta");
  write_file(backups() / "bad_meta" / std::string(kBackupMetadataName), "[1, 2]");
  EXPECT_EQ(restore_backup("bad_meta").error(), "Invalid backup metadata");

  write_file(script() / "later.lua", "later\n");
  const auto before = snapshot(root());
  stdfs::rename(script(), root() / "moved");
  // The restore refuses and does not recreate the folder it was meant to fill.
  EXPECT_EQ(restore_backup(info.id).error(), "Original script directory no longer exists: " + script().string());
  EXPECT_FALSE(stdfs::exists(script()));
  stdfs::rename(root() / "moved", script());
  // later.lua survived, so the refused restore cleared nothing.
  EXPECT_EQ(snapshot(root()), before);
}

TEST_F(BackupStore, RestoreStopsAtAFileThatCannotBeCopiedBack) {
  make_tree(script(), {{"a.lua", "a\n"}});
  const BackupInfo info = backup_at(at(), at(1s));
  // A folder kept alive by a hidden file now stands where the backup has a file.
  stdfs::remove(script() / "a.lua");
  // a.lua is now a folder whose hidden file keeps it through the clearing step, so copying the
  // backup's a.lua over it fails with the system's error text.
  make_tree(script(), {{"a.lua/.hidden", "h"}});
  const auto before = snapshot(script());
  EXPECT_EQ(restore_backup(info.id).error(),
            "Failed to restore a.lua: Is a directory; the script folder was left unchanged");
  // The folder matches its state from before the call, as the message says.
  EXPECT_EQ(snapshot(script()), before);
  EXPECT_EQ(read_file(backups() / info.id / "a.lua"), "a\n");
}

TEST_F(BackupStore, DeleteRemovesTheBackupFolder) {
  make_tree(script(), {{"a.lua", "a\n"}, {"sub/b.lua", "b\n"}});
  const BackupInfo info = backup_at(at(), at(1s));
  ASSERT_TRUE(delete_backup(info.id).has_value());
  EXPECT_FALSE(stdfs::exists(backups() / info.id));
  EXPECT_TRUE(load_backup_list(std::nullopt).backups.empty());
  // Deleting the same id again is refused as not found.
  EXPECT_EQ(delete_backup(info.id).error(), "Backup not found: " + info.id);
  // Deleting a backup leaves the script folder itself alone.
  EXPECT_TRUE(stdfs::exists(script() / "sub/b.lua"));
}

}  // namespace
}  // namespace kestravon
