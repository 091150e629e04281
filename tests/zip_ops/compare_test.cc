// Comparing an update archive with the installed scripts.
#include "zip_ops/compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/ordinary_user.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"
#include "zip_ops/extract.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using test::ZipMethod;
using test::ZipWriter;

// Turns a file into "path category zip_size local_size", so a whole list can be compared in one
// expectation. The names in kCategories are indexed by the enum value and must follow the order of
// FileCategory.
std::string describe(const ComparedFile& f) {
  static const char* const kCategories[] = {"Config", "Escrow", "Sql", "Manifest", "Regular"};
  return f.path + " " + kCategories[static_cast<int>(f.category)] + " " + std::to_string(f.zip_size) + " " +
         std::to_string(f.local_size);
}

std::vector<std::string> describe(const std::vector<ComparedFile>& files) {
  std::vector<std::string> out;
  for (const ComparedFile& f : files) out.push_back(describe(f));
  return out;
}

// Used where the test does not fix the order of a list.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class CompareZip : public testing::Test {
 protected:
  fs::path resources() const { return scratch_.path() / "resources"; }
  std::string zip_path() const { return (scratch_.path() / "update.zip").string(); }
  void install(std::string_view rel, std::string_view content) { test::write_file(resources(), rel, content); }
  // Writes the archive and then compares it. On failure the error is reported and an empty
  // comparison is returned, so later expectations fail instead of reading a missing value.
  AlienComparison compare(const ZipWriter& zip) {
    zip.write(zip_path());
    std::expected<AlienComparison, std::string> got = compare_zip_with_server(zip_path(), resources().string());
    EXPECT_TRUE(got.has_value()) << got.error();
    return got.value_or(AlienComparison{});
  }

  test::ScratchDir scratch_;
};

// The script is installed under the category "[esx]", while the archive wraps it in "myres/".
// Paths are reported relative to the resource folder.
TEST_F(CompareZip, SingleResourceSortsEachFileByItsOutcome) {
  install("[esx]/myres/fxmanifest.lua", "fx_version 'cerulean'\n");
  install("[esx]/myres/config.lua", "Config = { edited = true }\n");
  // Equal sizes force a comparison of content, not length alone.
  install("[esx]/myres/client/main.lua", "print('old!')\n");  // same length as the archive's
  install("[esx]/myres/old.lua", "gone");
  ZipWriter zip;
  zip.add_file("myres/fxmanifest.lua", "fx_version 'cerulean'\n", ZipMethod::Deflate)
      .add_file("myres/config.lua", "Config = {}\n")
      .add_file("myres/client/main.lua", "print('new!')\n", ZipMethod::Deflate);
  // old.lua exists only on disk, so it is deleted with zip size 0. config.lua differs but is a
  // configuration file, so it becomes a conflict rather than a modification.
  AlienComparison c = compare(zip);

  EXPECT_EQ(c.script_slug, "myres");
  EXPECT_EQ(c.zip_path, zip_path());
  EXPECT_EQ(c.local_path, resources().string());
  EXPECT_EQ(describe(c.unchanged), (std::vector<std::string>{"fxmanifest.lua Manifest 22 22"}));
  EXPECT_EQ(describe(c.config_conflicts), (std::vector<std::string>{"config.lua Config 12 27"}));
  EXPECT_EQ(describe(c.modified), (std::vector<std::string>{"client/main.lua Regular 14 14"}));
  EXPECT_TRUE(c.new_files.empty());
  EXPECT_EQ(describe(c.deleted), (std::vector<std::string>{"old.lua Regular 0 4"}));
  EXPECT_EQ(c.deleted[0].status, FileStatus::Deleted);
  EXPECT_EQ(c.config_conflicts[0].status, FileStatus::ConfigConflict);
  EXPECT_TRUE(c.new_resources.empty());
  // Counts archive members only; the deleted file is not included.
  EXPECT_EQ(c.total_files, 3u);
  EXPECT_EQ(c.summary.unchanged_count, 1u);
  EXPECT_EQ(c.summary.modified_count, 1u);
  EXPECT_EQ(c.summary.config_conflict_count, 1u);
  EXPECT_EQ(c.summary.deleted_count, 1u);
  EXPECT_EQ(c.summary.new_count, 0u);
}

// An edited manifest stays in the Manifest category and lands in modified, not in the
// configuration conflicts.
TEST_F(CompareZip, EditedManifestIsModifiedAsManifest) {
  install("myres/fxmanifest.lua", "fx_version 'bodacious'\n");
  ZipWriter zip;
  zip.add_file("myres/fxmanifest.lua", "fx_version 'cerulean'\n");
  AlienComparison c = compare(zip);
  EXPECT_EQ(describe(c.modified), (std::vector<std::string>{"fxmanifest.lua Manifest 22 23"}));
}

// Only an unrelated category exists on disk, so every member is new and its local size is 0.
TEST_F(CompareZip, ScriptThatIsNotInstalledIsAllNew) {
  test::make_folder(resources(), "[other]");
  ZipWriter zip;
  zip.add_file("myres/fxmanifest.lua", "fx").add_file("myres/client.lua", "print(1)");
  AlienComparison c = compare(zip);
  EXPECT_EQ(describe(c.new_files), (std::vector<std::string>{"fxmanifest.lua Manifest 2 0", "client.lua Regular 8 0"}));
  EXPECT_TRUE(c.deleted.empty());
  EXPECT_TRUE(c.new_resources.empty());  // single mode never names missing folders
  EXPECT_EQ(c.total_files, 2u);
}

// The wrapper "pack" holds three resource folders, and each is matched by name on disk whether it
// sits under a category or at the top. Reported paths keep the folder name as a prefix. Everything
// inside my_configs counts as Config, including its manifest.
TEST_F(CompareZip, MultiResourceArchiveComparesEachResourceFolder) {
  install("[pack]/res1/fxmanifest.lua", "fx");
  install("[pack]/res1/client.lua", "print('a')");
  install("[pack]/res1/stale.lua", "x");
  install("my_configs/fxmanifest.lua", "fx");
  install("my_configs/data.lua", "old");
  ZipWriter zip;
  zip.add_file("pack/res1/fxmanifest.lua", "fx")
      .add_file("pack/res1/client.lua", "print('a')")
      .add_file("pack/res2/fxmanifest.lua", "fx")
      .add_file("pack/my_configs/fxmanifest.lua", "fx")
      .add_file("pack/my_configs/data.lua", "new")
      .add_file("pack/install.sql", "CREATE TABLE t;")
      .add_file("pack/docs/readme.md", "dropped")
      .add_file("pack/[extra]/seed.SQL", "INSERT;");
  AlienComparison c = compare(zip);

  EXPECT_EQ(c.script_slug, "res1, res2, my_configs");
  EXPECT_EQ(describe(c.unchanged),
            (std::vector<std::string>{"res1/fxmanifest.lua Manifest 2 2", "res1/client.lua Regular 10 10",
                                      "my_configs/fxmanifest.lua Config 2 2"}));
  EXPECT_EQ(describe(c.new_files), (std::vector<std::string>{"res2/fxmanifest.lua Manifest 2 0"}));
  EXPECT_EQ(describe(c.config_conflicts), (std::vector<std::string>{"my_configs/data.lua Config 3 3"}));
  EXPECT_EQ(describe(c.deleted), (std::vector<std::string>{"res1/stale.lua Regular 0 1"}));
  // res2 is not installed anywhere, so in multi mode it is named as a new resource.
  EXPECT_EQ(c.new_resources, (std::vector<std::string>{"res2"}));
  // Members outside the resource folders only list their SQL files.
  EXPECT_EQ(c.sql_files, (std::vector<std::string>{"install.sql", "seed.SQL"}));
  // 5 equals the two files of res1, one of res2 and two of my_configs; docs/readme.md and the SQL
  // files outside the folders are not counted.
  EXPECT_EQ(c.total_files, 5u);
}

TEST_F(CompareZip, SingleModeListsSqlOfCategoryFoldersWithoutComparing) {
  install("myres/fxmanifest.lua", "fx");
  ZipWriter zip;
  // "[db" is no category folder, so it survives and keeps the members out.
  zip.add_file("fxmanifest.lua", "fx").add_file("[db/install.sql", "x").add_file("[db/notes.txt", "y");
  AlienComparison c = compare(zip);
  // No folder holds the manifest, so the script is named after the archive.
  EXPECT_EQ(c.script_slug, "update");
  EXPECT_EQ(c.sql_files, (std::vector<std::string>{"[db/install.sql"}));
  EXPECT_EQ(c.total_files, 1u);
}

// The cases show that a file is escrow only if it has at least 11 bytes and binary content. Ten
// bytes starting with NUL stay Regular, and readable text starting "CFX" is not escrow. A 300 KiB
// file whose only non-text byte is the last one is escrow, so detection reaches the end of a large
// member. A .sql file full of NULs is Sql, never Escrow.
TEST_F(CompareZip, EncryptedLuaNeedsElevenBytesAndBinaryContent) {
  std::string large_plain(300 * 1024, 'a');
  std::string large_binary_tail = large_plain;
  large_binary_tail.back() = '\xff';
  ZipWriter zip;
  zip.add_file("myres/fxmanifest.lua", "fx")
      .add_file("myres/ten.lua", std::string("\0bcdefghij", 10))
      .add_file("myres/eleven.lua", std::string("\0bcdefghijk", 11))
      .add_file("myres/cfx.lua", "CFX plain text here")
      .add_file("myres/tail.lua", large_binary_tail, ZipMethod::Deflate)
      .add_file("myres/plain.lua", large_plain, ZipMethod::Deflate)
      .add_file("myres/data.sql", std::string(20, '\0'));
  AlienComparison c = compare(zip);
  EXPECT_EQ(c.escrow_files, (std::vector<std::string>{"eleven.lua", "tail.lua"}));
  EXPECT_EQ(c.sql_files, (std::vector<std::string>{"data.sql"}));
  std::vector<std::string> all = describe(c.new_files);
  EXPECT_TRUE(std::find(all.begin(), all.end(), "ten.lua Regular 10 0") != all.end());
  EXPECT_TRUE(std::find(all.begin(), all.end(), "eleven.lua Escrow 11 0") != all.end());
}

// Each path exists in the archive with "new" and on disk with "old". Every one therefore differs
// and must land in exactly one of config_conflicts or modified. The cases show that .json counts
// except package.json, and that shared.lua counts only as an exact name. Names ending in
// settings.lua, locales.lua, .yml and .yaml count in any case, as does any path containing
// "config" in any case.
TEST_F(CompareZip, ConfigurationRulesOfTheComparison) {
  ZipWriter zip;
  zip.add_file("myres/fxmanifest.lua", "fx");
  const std::pair<const char*, bool> cases[] = {
      {"items.json", true}, {"package.json", false},    {"data/config/x.json", true}, {"myshared.lua", false},
      {"shared.lua", true}, {"mysettings.lua", true},   {"locales.lua", true},        {"x.yml", true},
      {"x.YAML", true},     {"client/main.lua", false}, {"CONFIG.txt", true},         {"node_modules/a.json", true},
  };
  for (const auto& [path, config] : cases) zip.add_file(std::string("myres/") + path, "new");
  for (const auto& [path, config] : cases) install(std::string("myres/") + path, "old");
  AlienComparison c = compare(zip);
  for (const auto& [path, config] : cases) {
    SCOPED_TRACE(path);
    auto in = [&](const std::vector<ComparedFile>& list) {
      return std::any_of(list.begin(), list.end(), [&](const ComparedFile& f) { return f.path == path; });
    };
    EXPECT_EQ(in(c.config_conflicts), config);
    EXPECT_EQ(in(c.modified), !config);
  }
}

// Just over 3 MiB, with a single differing byte at the very start or end under different
// compression methods. An extra byte on disk must also show as modified, so the comparison is
// exact over the whole content.
TEST_F(CompareZip, ComparesLargeContentsExactly) {
  std::string content(3 * 1024 * 1024 + 17, '\0');
  // Fills the content with varying bytes, so a shifted or truncated read cannot look equal.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 5);
  std::string last_byte = content;
  last_byte.back() ^= 1;
  std::string first_byte = content;
  first_byte.front() ^= 1;
  install("myres/same.bin", content);
  install("myres/last.bin", last_byte);
  install("myres/first.bin", first_byte);
  install("myres/longer.bin", content + "x");
  ZipWriter zip;
  zip.add_file("myres/fxmanifest.lua", "fx")
      .add_file("myres/same.bin", content, ZipMethod::Deflate)
      .add_file("myres/last.bin", content, ZipMethod::Zstd)
      .add_file("myres/first.bin", content, ZipMethod::Bzip2)
      .add_file("myres/longer.bin", content);
  AlienComparison c = compare(zip);
  const std::string size = std::to_string(content.size());
  EXPECT_EQ(describe(c.unchanged), (std::vector<std::string>{"same.bin Regular " + size + " " + size}));
  EXPECT_EQ(sorted(describe(c.modified)),
            sorted({"last.bin Regular " + size + " " + size, "first.bin Regular " + size + " " + size,
                    "longer.bin Regular " + size + " " + std::to_string(content.size() + 1)}));
}

// The stored CRC is wrong but the bytes match. The member is unchanged, so a checksum mismatch
// does not reject what was already read.
TEST_F(CompareZip, ContentReadUpToABadChecksumCountsAsTheContent) {
  install("myres/a.txt", "same text");
  ZipWriter zip;
  zip.add_file("myres/fxmanifest.lua", "fx");
  test::ZipEntrySpec bad;
  bad.name = "myres/a.txt";
  bad.content = "same text";
  bad.crc_override = 0x12345678;
  zip.add(bad);
  AlienComparison c = compare(zip);
  EXPECT_EQ(describe(c.unchanged), (std::vector<std::string>{"a.txt Regular 9 9"}));
}

// The member declares 20 bytes but holds 9. The reported zip size is the declared 20, equal to the
// local size, yet the short content makes it modified.
TEST_F(CompareZip, ContentCutShortIsModifiedAgainstAnIntactCopy) {
  install("myres/a.txt", "same text and more!!");  // 20 bytes, beginning like the member
  ZipWriter zip;
  zip.add_file("myres/fxmanifest.lua", "fx");
  test::ZipEntrySpec cut;
  cut.name = "myres/a.txt";
  cut.content = "same text";
  cut.declared_size = 20;  // the data ends after 9 bytes
  zip.add(cut);
  AlienComparison c = compare(zip);
  EXPECT_EQ(describe(c.modified), (std::vector<std::string>{"a.txt Regular 20 20"}));
}

// Folder entries add no files. The symlinked file and folder and the in-progress temporary file on
// disk are neither compared nor listed as deleted. Only real.lua is reported, as deleted.
TEST_F(CompareZip, FolderMembersLinksAndWritesInProgressPlayNoPart) {
  install("myres/real.lua", "x");
  install("myres/.kestravon-tmp-0123456789abcdef", "a write in progress");
  fs::create_symlink(resources() / "myres/real.lua", resources() / "myres/link.lua");
  fs::create_directory_symlink(scratch_.path(), resources() / "myres/outside");
  ZipWriter zip;
  zip.add_folder("myres/").add_file("myres/fxmanifest.lua", "fx").add_folder("myres/client/");
  AlienComparison c = compare(zip);
  EXPECT_EQ(describe(c.new_files), (std::vector<std::string>{"fxmanifest.lua Manifest 2 0"}));
  EXPECT_EQ(describe(c.deleted), (std::vector<std::string>{"real.lua Regular 0 1"}));
}

// Both installed files lose all permissions, and the comparison runs as an ordinary user so the
// permissions take effect. locked.lua, present in the archive, becomes new with local size 0.
// gone.lua, absent from the archive, is not listed as deleted.
TEST_F(CompareZip, UnreadableInstalledFileCountsAsAbsent) {
  install("myres/locked.lua", "abc");
  install("myres/gone.lua", "abc");
  fs::permissions(resources() / "myres/locked.lua", fs::perms::none);
  fs::permissions(resources() / "myres/gone.lua", fs::perms::none);
  ZipWriter zip;
  zip.add_file("myres/fxmanifest.lua", "fx").add_file("myres/locked.lua", "abc");
  test::as_ordinary_user(scratch_.path(), [&] {
    AlienComparison c = compare(zip);
    EXPECT_EQ(describe(c.new_files),
              (std::vector<std::string>{"fxmanifest.lua Manifest 2 0", "locked.lua Regular 3 0"}));
    EXPECT_TRUE(c.deleted.empty());
  });
}

// README.md keeps its top-level path. "[old]" under myres is dropped, so client.lua is reported at
// the top. Extracting the same archive must then create every reported new or unchanged path under
// the target.
TEST_F(CompareZip, PathsNameTheFilesThatExtractionWrites) {
  // A file at the top does not keep myres/ from being the root.
  install("myres/fxmanifest.lua", "fx");
  ZipWriter zip;
  zip.add_file("README.md", "read me")
      .add_file("myres/fxmanifest.lua", "fx")
      .add_file("myres/[old]/client.lua", "print(1)");
  AlienComparison c = compare(zip);
  EXPECT_EQ(describe(c.new_files), (std::vector<std::string>{"README.md Regular 7 0", "client.lua Regular 8 0"}));
  EXPECT_EQ(describe(c.unchanged), (std::vector<std::string>{"fxmanifest.lua Manifest 2 2"}));
  EXPECT_TRUE(c.deleted.empty());
  const fs::path target = scratch_.path() / "extracted";
  std::expected<std::vector<std::string>, std::string> written = extract_zip(zip_path(), target);
  ASSERT_TRUE(written.has_value()) << written.error();
  for (const ComparedFile& f : c.new_files) EXPECT_TRUE(fs::exists(target / f.path)) << f.path;
  for (const ComparedFile& f : c.unchanged) EXPECT_TRUE(fs::exists(target / f.path)) << f.path;
}

// A non-ZIP file and a missing file each fail before any comparison, with different message
// prefixes.
TEST_F(CompareZip, ArchiveThatIsNotAZipFailsWithTheAnalysisMessage) {
  test::write_bytes(zip_path(), "this is not an archive at all");
  std::expected<AlienComparison, std::string> got = compare_zip_with_server(zip_path(), resources().string());
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().starts_with("Invalid ZIP file: invalid Zip archive: ")) << got.error();
  EXPECT_EQ(compare_zip_with_server((scratch_.path() / "missing.zip").string(), resources().string()).error(),
            "Cannot open ZIP file: No such file or directory");
}

// Each outcome comes from k % 6 and is spread across all 1500 members. Every list must follow the
// archive's member order. Deleted files come from the disk, so they are compared after sorting.
TEST_F(CompareZip, ManyMembersKeepMemberOrderInEveryList) {
  // Enough members to be read on several threads, each outcome spread over them all.
  constexpr int kMembers = 1500;
  ZipWriter zip;
  zip.add_file("myres/fxmanifest.lua", "fx");
  install("myres/fxmanifest.lua", "fx");
  std::vector<std::string> unchanged{"fxmanifest.lua Manifest 2 2"}, modified, new_files, conflicts, escrow, sql,
      deleted;
  for (int k = 0; k < kMembers; ++k) {
    const std::string n = std::to_string(k);
    // Alternates between compressed and stored members.
    const ZipMethod method = k % 2 == 0 ? ZipMethod::Deflate : ZipMethod::Stored;
    switch (k % 6) {
      case 0:
        zip.add_file("myres/same/" + n + ".lua", "print(" + n + ")", method);
        install("myres/same/" + n + ".lua", "print(" + n + ")");
        // "print(" plus n plus ")" is 7 + n.size() bytes; for n = "12" that is 9.
        unchanged.push_back("same/" + n + ".lua Regular " + std::to_string(7 + n.size()) + " " +
                            std::to_string(7 + n.size()));
        break;
      case 1:
        zip.add_file("myres/edited/" + n + ".lua", "new " + n, method);
        install("myres/edited/" + n + ".lua", "old " + n);
        modified.push_back("edited/" + n + ".lua Regular " + std::to_string(4 + n.size()) + " " +
                           std::to_string(4 + n.size()));
        break;
      case 2:
        zip.add_file("myres/config/" + n + ".lua", "new", method);
        install("myres/config/" + n + ".lua", "older");
        // Files under config/ are Config, so a differing file is a conflict; its sizes are 3
        // ("new") and 5 ("older").
        conflicts.push_back("config/" + n + ".lua Config 3 5");
        break;
      case 3:
        // Forty NUL bytes make the file binary and at least 11 bytes long, so it is escrow. It is
        // also listed in new_files because nothing is installed.
        zip.add_file("myres/enc/" + n + ".lua", std::string(40, '\0') + n, method);
        new_files.push_back("enc/" + n + ".lua Escrow " + std::to_string(40 + n.size()) + " 0");
        escrow.push_back("enc/" + n + ".lua");
        break;
      case 4:
        // "SELECT " plus n plus ";" is 8 + n.size() bytes.
        zip.add_file("myres/sql/" + n + ".sql", "SELECT " + n + ";", method);
        new_files.push_back("sql/" + n + ".sql Sql " + std::to_string(8 + n.size()) + " 0");
        sql.push_back("sql/" + n + ".sql");
        break;
      default:
        // Present only on disk, so each file is deleted with zip size 0.
        install("myres/stale/" + n + ".lua", "x");
        deleted.push_back("stale/" + n + ".lua Regular 0 1");
        break;
    }
  }
  // The same path twice: each member is compared with the one installed copy.
  zip.add_file("myres/twice.lua", "one").add_file("myres/twice.lua", "two");
  install("myres/twice.lua", "one");
  // The first copy of twice.lua matches the installed "one" and the second does not, so the same
  // path appears once in unchanged and once in modified.
  unchanged.push_back("twice.lua Regular 3 3");
  modified.push_back("twice.lua Regular 3 3");

  AlienComparison c = compare(zip);
  EXPECT_EQ(describe(c.unchanged), unchanged);
  EXPECT_EQ(describe(c.modified), modified);
  EXPECT_EQ(describe(c.new_files), new_files);
  EXPECT_EQ(describe(c.config_conflicts), conflicts);
  EXPECT_EQ(c.escrow_files, escrow);
  EXPECT_EQ(c.sql_files, sql);
  EXPECT_EQ(sorted(describe(c.deleted)), sorted(deleted));
  // total_files covers the four lists built from archive members; escrow_files and sql_files only
  // repeat entries of new_files, and deleted files are not members.
  EXPECT_EQ(c.total_files, unchanged.size() + modified.size() + new_files.size() + conflicts.size());
}

}  // namespace
}  // namespace kestravon
