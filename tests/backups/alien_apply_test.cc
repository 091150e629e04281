/*
 * Tests alien_apply against a sandboxed server tree, with resources under a "[cat]" category
 * folder and an update.zip built for each test. Each test installs resource folders, writes an
 * archive, and calls apply with the selected relative paths, any merged texts and, for multi mode,
 * the folder names. It then checks the JSON result, the files left on the server, the backups and
 * the cache folder.
 */
#include "backups/alien_apply.h"

#include "backups/backup_store.h"
#include "backups/store_fixture.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

using test::StoreSandbox;
using test::ZipWriter;
namespace stdfs = std::filesystem;

class AlienApply : public StoreSandbox {
 protected:
  // Every path lies under the sandbox root, and category() is where installed resources live.
  stdfs::path server() const { return root() / "server"; }
  stdfs::path category() const { return server() / "resources" / "[cat]"; }
  stdfs::path zip() const { return root() / "update.zip"; }

  // Every installed folder gets an fxmanifest.lua alongside the given files.
  void install(const std::string& name, const std::map<std::string, std::string>& files) const {
    auto all = files;
    all.emplace("fxmanifest.lua", "fx_version 'cerulean'\n");
    make_tree(category() / name, all);
  }

  std::expected<KeyedObject, std::string> apply(const std::vector<std::string>& selected,
                                                const std::map<std::string, std::string>& merged = {},
                                                const std::vector<std::string>& folders = {}) const {
    return alien_apply(server().string(), zip().string(), selected, merged, folders);
  }

  // The result's backup_ids as a list of strings.
  static std::vector<std::string> ids_of(const KeyedObject& result) {
    return result["backup_ids"].get<std::vector<std::string>>();
  }
};

TEST_F(AlienApply, SingleModeCopiesChosenFilesAndWritesMergedTexts) {
  install("myres", {{"client.lua", "old client\n"}, {"config.lua", "old config\n"}, {"keep.lua", "keep\n"}});
  ZipWriter()
      .add_file("myres/fxmanifest.lua", "fx_version 'cerulean'\n")
      .add_file("myres/client.lua", "new client\n", test::ZipMethod::Deflate)
      .add_file("myres/config.lua", "new config\n")
      .add_file("myres/keep.lua", "not chosen\n")
      .write(zip());

  // client.lua is selected twice and gone.lua is not in the archive. The expected counts are 2
  // applied for the two client.lua entries, 1 merged for config.lua and 1 skipped for gone.lua.
  // keep.lua's merged text is not written because keep.lua is not selected.
  const auto result = apply({"client.lua", "config.lua", "gone.lua", "client.lua"},
                            {{"config.lua", "merged config\n"}, {"keep.lua", "not selected\n"}});
  ASSERT_TRUE(result.has_value()) << result.error();
  const std::vector<std::string> ids = ids_of(*result);
  ASSERT_EQ(ids.size(), 1u);
  // Backup ids begin with the resource name and an underscore.
  EXPECT_TRUE(ids[0].starts_with("myres_")) << ids[0];
  EXPECT_EQ(result->dump(), R"({"applied":2,"backup_ids":[")" + ids[0] +
                                R"("],"errors":[],"failed":0,"merged":1,"message":"Update applied: 2 files )"
                                R"(replaced, 1 configs merged, 1 skipped","skipped":1,"success":true})");
  EXPECT_EQ(read_file(category() / "myres/client.lua"), "new client\n");
  EXPECT_EQ(read_file(category() / "myres/config.lua"), "merged config\n");
  EXPECT_EQ(read_file(category() / "myres/keep.lua"), "keep\n");

  // The backup holds the state before the apply, and the work folder is gone.
  EXPECT_EQ(read_file(backups() / ids[0] / "client.lua"), "old client\n");
  EXPECT_EQ(load_backup_list("myres").backups.at(0).reason, "Pre-alien-update backup");
  EXPECT_TRUE(stdfs::is_empty(root() / "cache"));
}

TEST_F(AlienApply, SingleModeLooksUnderTheDetectedScriptWhenThePathIsMissing) {
  install("myres", {{"client.lua", "old\n"}});
  // client.lua is extracted at myres/client.lua only: the root myres/ is
  // stripped once, the inner myres/ stays.
  ZipWriter()
      .add_file("myres/fxmanifest.lua", "fx_version 'cerulean'\n")
      .add_file("myres/myres/client.lua", "new\n")
      .write(zip());
  const auto result = apply({"client.lua"});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ((*result)["applied"], 1) << result->dump();
  EXPECT_EQ(read_file(category() / "myres/client.lua"), "new\n");
}

TEST_F(AlienApply, MultiModeCreatesMissingResourcesBesideTheFirstFound) {
  install("a", {{"x.lua", "old x\n"}});
  ZipWriter()
      .add_file("pack/a/fxmanifest.lua", "fx_version 'cerulean'\n")
      .add_file("pack/a/x.lua", "new x\n")
      .add_file("pack/b/fxmanifest.lua", "fx_version 'cerulean'\n")
      .add_file("pack/b/config.lua", "b config\n")
      .add_file("pack/readme.txt", "top\n")
      .write(zip());

  // Resource b is not installed, yet it is expected to be created in the same category as a.
  // a/missing.lua, absent from the archive, is the one skip, and b/merged.lua is written from its
  // merged text alone.
  const auto result = apply({"a/x.lua", "b/config.lua", "readme.txt", "a/missing.lua", "b/merged.lua"},
                            {{"b/merged.lua", "merged\n"}}, {"a", "b"});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ((*result)["applied"], 2);
  EXPECT_EQ((*result)["merged"], 1);
  EXPECT_EQ((*result)["skipped"], 1);  // a/missing.lua; readme.txt counts nowhere
  // Only a is installed, so only one backup is expected.
  EXPECT_EQ(ids_of(*result).size(), 1u);
  EXPECT_EQ(read_file(category() / "a/x.lua"), "new x\n");
  EXPECT_EQ(read_file(category() / "b/config.lua"), "b config\n");
  EXPECT_EQ(read_file(category() / "b/merged.lua"), "merged\n");
  // readme.txt lies outside both resource folders, so none of it reaches the category.
  EXPECT_FALSE(stdfs::exists(category() / "readme.txt"));
}

TEST_F(AlienApply, PathsThatLeaveTheirFolderAreSkippedAndWriteNothing) {
  install("myres", {{"config.lua", "old\n"}});
  ZipWriter().add_file("myres/fxmanifest.lua", "x").add_file("myres/config.lua", "new\n").write(zip());
  // Each path is absolute, drive-relative or backslashed, or climbs out with "..". Each one also
  // has a merged text, so the skip must hold for merged writes too.
  const std::vector<std::string> hostile = {"../escaped.lua",        "../../escaped.lua", "/tmp/escaped.lua",
                                            "\\escaped.lua",         "C:\\escaped.lua",   "C:escaped.lua",
                                            "sub/../../escaped.lua", "..\\escaped.lua"};
  std::map<std::string, std::string> merged;
  for (const std::string& s : hostile) merged[s] = "pwned";
  const auto before = snapshot(server());

  const auto result = apply(hostile, merged);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ((*result)["skipped"], hostile.size());
  EXPECT_EQ((*result)["merged"], 0);
  EXPECT_EQ(snapshot(server()), before);
  EXPECT_FALSE(stdfs::exists(category() / "escaped.lua"));
  EXPECT_FALSE(stdfs::exists("/tmp/escaped.lua"));
}

TEST_F(AlienApply, FilesAreMovedFromTheWorkFolderButAFolderIsNeverMovedIn) {
  install("myres", {{"client.lua", "old client\n"}});
  ZipWriter()
      .add_file("myres/fxmanifest.lua", "fx_version 'cerulean'\n")
      .add_file("myres/a/b/one.lua", "one\n")
      .add_file("myres/a/b/two.lua", "two\n")
      .add_file("myres/sub/inner.lua", "inner\n")
      .write(zip());
  // The doubled a/b/one.lua counts again among the 3 applied. "sub" names a folder of the archive
  // and is the one failure, and nothing may appear at myres/sub.
  const auto result = apply({"a/b/one.lua", "a/b/two.lua", "a/b/one.lua", "sub"});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ((*result)["applied"], 3) << result->dump();
  EXPECT_EQ((*result)["failed"], 1) << result->dump();
  EXPECT_EQ(read_file(category() / "myres/a/b/one.lua"), "one\n");
  EXPECT_EQ(read_file(category() / "myres/a/b/two.lua"), "two\n");
  EXPECT_FALSE(stdfs::exists(category() / "myres/sub"));
  EXPECT_TRUE(stdfs::is_empty(root() / "cache"));
}

// Files bound for a folder that is installed already are unpacked apart from
// the work folder's tree, the others into it: the outcome is the same either
// way, a selected path that names a folder of the archive included.
TEST_F(AlienApply, FilesForInstalledFoldersEndAsFilesForNewOnes) {
  std::vector<std::string> errors;
  // Both passes run the same selection, once with sub and a/b already installed and once without,
  // and the two error texts must match exactly.
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "the folders are installed" : "the folders are new");
    stdfs::remove_all(server());
    std::map<std::string, std::string> files = {{"client.lua", "old client\n"}};
    if (installed) files.insert({{"sub/old.lua", "old\n"}, {"a/b/old.lua", "old\n"}});
    install("myres", files);
    ZipWriter()
        .add_file("myres/fxmanifest.lua", "fx_version 'cerulean'\n")
        .add_file("myres/client.lua", "new client\n")
        .add_file("myres/a/b/one.lua", "one\n")
        .add_file("myres/sub/inner.lua", "inner\n")
        .write(zip());
    // Expected: 4 applied (client.lua twice, one.lua and inner.lua) and 1 failure, for the folder
    // path sub.
    const auto result = apply({"client.lua", "a/b/one.lua", "sub", "sub/inner.lua", "client.lua"});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ((*result)["applied"], 4) << result->dump();
    EXPECT_EQ((*result)["failed"], 1) << result->dump();
    ASSERT_EQ((*result)["errors"].size(), 1u);
    errors.push_back((*result)["errors"][0]);
    EXPECT_EQ(read_file(category() / "myres/client.lua"), "new client\n");
    EXPECT_EQ(read_file(category() / "myres/a/b/one.lua"), "one\n");
    EXPECT_EQ(read_file(category() / "myres/sub/inner.lua"), "inner\n");
    // The installed sub/old.lua survives, so the selection adds files to an installed folder and
    // never replaces the folder.
    EXPECT_EQ(stdfs::exists(category() / "myres/sub/old.lua"), installed);
    EXPECT_TRUE(stdfs::is_empty(root() / "cache"));
  }
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].starts_with("sub: ")) << errors[0];
  EXPECT_EQ(errors[0], errors[1]);
}

TEST_F(AlienApply, MultiModeDoubledSlashAfterTheFolderIsSkipped) {
  install("a", {{"x.lua", "old x\n"}});
  ZipWriter()
      .add_file("pack/a/fxmanifest.lua", "fx_version 'cerulean'\n")
      .add_file("pack/b/fxmanifest.lua", "fx_version 'cerulean'\n")
      .write(zip());
  // After "a/" the rest would start at the root: the scratch folder's own path.
  const std::string outside = (root() / "escaped.lua").string();
  // s joins "a/" and an absolute path, so it holds "//" right after the folder. "a//x.lua" doubles
  // its slash too, and both are expected to be skipped with nothing written.
  const std::string s = "a/" + outside;
  const auto result = apply({s, "a//x.lua"}, {{s, "merged\n"}, {"a//x.lua", "doubled\n"}}, {"a", "b"});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ((*result)["merged"], 0) << result->dump();
  EXPECT_EQ((*result)["skipped"], 2) << result->dump();
  EXPECT_FALSE(stdfs::exists(outside));
  // Nor may the rest of s be written as a path relative to a.
  EXPECT_FALSE(stdfs::exists(category() / "a" / outside.substr(1)));
  EXPECT_EQ(read_file(category() / "a/x.lua"), "old x\n");
}

TEST_F(AlienApply, AFailedFileIsCountedAndTheBackupsStayRestorable) {
  // The "dir.lua/" entry is installed as a folder, so the archive's dir.lua file cannot take its
  // place.
  install("myres", {{"a.lua", "old a\n"}, {"b.lua", "old b\n"}, {"dir.lua/", ""}});
  ZipWriter()
      .add_file("myres/fxmanifest.lua", "x")
      .add_file("myres/a.lua", "new a\n")
      .add_file("myres/b.lua", "new b\n")
      .add_file("myres/dir.lua", "cannot land on a folder\n")
      .write(zip());

  // dir.lua sits between a.lua and b.lua in the selection, so b.lua is still expected to be
  // applied after the failure.
  const auto result = apply({"a.lua", "dir.lua", "b.lua"});
  ASSERT_TRUE(result.has_value()) << result.error();
  const std::string id = ids_of(*result).at(0);
  EXPECT_EQ((*result)["success"], false);
  EXPECT_EQ((*result)["failed"], 1);
  EXPECT_EQ((*result)["applied"], 2);
  ASSERT_EQ((*result)["errors"].size(), 1u);
  EXPECT_TRUE((*result)["errors"][0].get<std::string>().starts_with("dir.lua: ")) << (*result)["errors"][0];
  EXPECT_EQ((*result)["message"], "Update completed with 1 errors. Backups: " + id);

  // Restoring the backup returns both applied files to their old content.
  ASSERT_TRUE(restore_backup(id).has_value());
  EXPECT_EQ(read_file(category() / "myres/a.lua"), "old a\n");
  EXPECT_EQ(read_file(category() / "myres/b.lua"), "old b\n");
}

TEST_F(AlienApply, MergedTextsReplaceTheFileWholeAndFolderFailuresAreReported) {
  install("myres", {{"config.lua", "old config\n"}, {"blocked", "a file where a folder should be\n"}});
  ZipWriter()
      .add_file("myres/fxmanifest.lua", "x")
      .add_file("myres/config.lua", "new\n")
      .add_file("myres/blocked/inner.lua", "new inner\n")
      .write(zip());
  // A second name for the old file: a write in place would change what it
  // reads, a replacement leaves it on the old content.
  stdfs::create_hard_link(category() / "myres/config.lua", root() / "old_config_link");

  // blocked is a plain file, so both paths beneath it fail with the system's "Not a directory",
  // the merged path included. config.lua's merged text is the one merge.
  const auto result = apply({"config.lua", "blocked/inner.lua", "blocked/merged.lua"},
                            {{"config.lua", "merged config\n"}, {"blocked/merged.lua", "merged\n"}});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_file(category() / "myres/config.lua"), "merged config\n");
  EXPECT_EQ(read_file(root() / "old_config_link"), "old config\n");
  EXPECT_EQ((*result)["merged"], 1);
  EXPECT_EQ((*result)["failed"], 2);
  // The errors come in selection order, each written as the path and then the system's text.
  EXPECT_EQ((*result)["errors"].dump(),
            R"(["blocked/inner.lua: Not a directory","blocked/merged.lua: Not a directory"])");
}

TEST_F(AlienApply, EmptySelectionStillBacksUpAndSucceeds) {
  install("myres", {{"a.lua", "a\n"}});
  ZipWriter().add_file("myres/fxmanifest.lua", "x").write(zip());
  // An empty selection still backs up myres and reports success with every count at zero.
  const auto result = apply({});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ((*result)["message"], "Update applied: 0 files replaced, 0 configs merged, 0 skipped");
  EXPECT_EQ((*result)["success"], true);
  EXPECT_EQ(load_backup_list("myres").backups.size(), 1u);
}

TEST_F(AlienApply, FailsBeforeWritingWhenNothingIsFoundOrABackupFails) {
  install("myres", {{"a.lua", "a\n"}});
  ZipWriter().add_file("a/fxmanifest.lua", "x").add_file("b/fxmanifest.lua", "x").write(zip());
  // Neither a nor b is installed, because only myres is.
  EXPECT_EQ(apply({"a/x"}, {}, {"a", "b"}).error(), "No matching script folders found on server. Looking for: a, b");

  ZipWriter().add_file("readme.txt", "x").add_file("other.txt", "y").write(zip());
  // No root and no resource folder: single mode looks for the detected name.
  EXPECT_EQ(apply({"readme.txt"}).error(), "No matching script folders found on server. Looking for: update");

  // A backups folder that cannot be made stops the command before any write.
  ZipWriter().add_file("myres/fxmanifest.lua", "x").add_file("myres/a.lua", "new\n").write(zip());
  write_file(root() / "blocker", "a file, not a folder");
  AppConfig cfg = load_config();
  // The backup folder is set beneath a plain file, so creating it must fail.
  cfg.backup_path = (root() / "blocker" / "backups").string();
  ASSERT_TRUE(write_config(cfg).has_value());
  const auto failed = apply({"a.lua"});
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("Backup failed for myres: Failed to create backup directory: "))
      << failed.error();
  // The installed file is untouched, so the failed backup stopped the apply before any write.
  EXPECT_EQ(read_file(category() / "myres/a.lua"), "a\n");

  // Backed up side by side, the folders still answer in order: the first
  // failing one in the folder map's order is the answer, and nothing is placed.
  install("first", {{"a.lua", "first\n"}});
  install("second", {{"a.lua", "second\n"}});
  install("third", {{"a.lua", "third\n"}});
  ZipWriter zip_writer;
  for (const char* name : {"first", "second", "third"}) {
    zip_writer.add_file(std::string(name) + "/fxmanifest.lua", "x").add_file(std::string(name) + "/a.lua", "new\n");
  }
  zip_writer.write(zip());
  // The backup folder now lies inside second's own folder, which overlaps that script folder.
  cfg.backup_path = (category() / "second" / "backups").string();
  ASSERT_TRUE(write_config(cfg).has_value());
  // The error must name second, whose folder holds the backup path, and none of the three a.lua
  // files may be replaced.
  const auto overlapping = apply({"first/a.lua", "second/a.lua", "third/a.lua"}, {}, {"first", "second", "third"});
  ASSERT_FALSE(overlapping.has_value());
  EXPECT_EQ(overlapping.error(), "Backup failed for second: Backup location overlaps the script folder: " +
                                     (category() / "second").string());
  for (const char* name : {"first", "second", "third"}) {
    // Each a.lua keeps its installed content, which is its resource's own name.
    EXPECT_EQ(read_file(category() / name / "a.lua"), std::string(name) + "\n");
  }
}

}  // namespace
}  // namespace kestravon
