/*
 * analyze_zip opens an archive and lists its file members with paths relative to a detected root,
 * a category and a size. It also reports the root folder, the resource folders, a detected script
 * name, totals, and error texts that carry the ZIP reader's own message. A fixture writes each
 * archive into a scratch folder and analyzes it from there.
 */
#include "zip_ops/analyze.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

using test::ZipEntrySpec;
using test::ZipWriter;
using Strings = std::vector<std::string>;

class AnalyzeZipTest : public ::testing::Test {
 protected:
  // Writes the archive under the given name and analyzes it. On failure it records a test failure
  // and returns an empty analysis, so the remaining checks still run.
  ZipAnalysis analyze(const ZipWriter& writer, const std::string& name = "update.zip") {
    const auto path = dir_.path() / name;
    writer.write(path);
    auto result = analyze_zip(path.string());
    EXPECT_TRUE(result) << result.error();
    return result.value_or(ZipAnalysis{});
  }
  // Returns the error text, or "(analysed)" when the bytes were accepted, so an unexpected success
  // shows up as a wrong message.
  std::string failure(const std::string& bytes) {
    const auto path = dir_.path() / "bad.zip";
    test::write_bytes(path, bytes);
    auto result = analyze_zip(path.string());
    return result ? std::string("(analysed)") : result.error();
  }
  static Strings paths(const ZipAnalysis& a) {
    Strings out;
    for (const auto& f : a.files) out.push_back(f.path);
    return out;
  }

  test::ScratchDir dir_;
};

TEST_F(AnalyzeZipTest, EmptyArchiveTakesItsNameFromTheFile) {
  const ZipAnalysis a = analyze(ZipWriter());
  EXPECT_EQ(a.total_files, 0u);
  EXPECT_EQ(a.total_size, 0u);
  EXPECT_FALSE(a.has_fxmanifest);
  EXPECT_EQ(a.root_folder, std::nullopt);
  EXPECT_TRUE(a.resource_folders.empty());
  // With no members there is no root or resource folder, so the name comes from the file name
  // "update.zip" without its extension.
  EXPECT_EQ(a.detected_script, "update");
  EXPECT_EQ(a.zip_path, (dir_.path() / "update.zip").string());
}

// The root is the single top folder shared by all members, and it is cut from every path.
// Bracketed category folders are cut as well, even without a common root. A resource folder is the
// parent of a manifest. The detected name is the first resource folder, else the root if it is no
// category, else the file name. Folder entries count for none of this.
TEST_F(AnalyzeZipTest, RootsResourceFoldersAndDetectedScript) {
  struct Case {
    const char* name;
    Strings members;
    Strings paths;
    std::optional<std::string> root;
    Strings folders;
    std::optional<std::string> detected;
    bool has_manifest;
  } cases[] = {
      {"one wrapping folder",
       {"myscript/fxmanifest.lua", "myscript/client/main.lua"},
       {"fxmanifest.lua", "client/main.lua"},
       "myscript",
       {"myscript"},
       "myscript",
       true},
      {"several resources",
       {"pack/res1/fxmanifest.lua", "pack/res2/fxmanifest.lua"},
       {"res1/fxmanifest.lua", "res2/fxmanifest.lua"},
       "pack",
       {"res1", "res2"},
       "res1",
       false},
      {"category on top",
       {"[esx]/es_extended/fxmanifest.lua"},
       {"es_extended/fxmanifest.lua"},
       "[esx]",
       {"es_extended"},
       "es_extended",
       false},
      {"manifest at the top",
       {"fxmanifest.lua", "client/main.lua", "client/utils.lua", "server/main.lua"},
       {"fxmanifest.lua", "client/main.lua", "client/utils.lua", "server/main.lua"},
       std::nullopt,
       {},
       "update",
       true},
      {"manifest at the top, one subfolder",
       {"client/main.lua", "fxmanifest.lua"},
       {"client/main.lua", "fxmanifest.lua"},
       std::nullopt,
       {},
       "update",
       true},
      {"only category folders", {"[cars]/a.yft"}, {"a.yft"}, "[cars]", {}, "update", false},
      {"folder entry first", {"docs/", "myscript/a.lua"}, {"a.lua"}, "myscript", {}, "myscript", false},
      {"same folder in two categories",
       {"[a]/res/fxmanifest.lua", "[b]/res/fxmanifest.lua", "x/res/inner/fxmanifest.lua"},
       {"res/fxmanifest.lua", "res/fxmanifest.lua", "x/res/inner/fxmanifest.lua"},
       std::nullopt,
       {"res", "inner"},
       "res",
       false},
      {"name ending like a manifest", {"top/old_fxmanifest.lua"}, {"old_fxmanifest.lua"}, "top", {"top"}, "top", false},
      // The empty folder before the slash is no resource name.
      {"leading slash", {"/fxmanifest.lua", "/b.lua"}, {"fxmanifest.lua", "b.lua"}, "", {}, "", true},
      {"dot folder",
       {"pack/./fxmanifest.lua", "pack/a/fxmanifest.lua"},
       {"./fxmanifest.lua", "a/fxmanifest.lua"},
       "pack",
       {"a"},
       "a",
       false},
      {"backslash names",
       {"win\\fxmanifest.lua", "win\\c\\x.lua"},
       {"fxmanifest.lua", "c/x.lua"},
       "win",
       {"win"},
       "win",
       true},
      {"upper-case manifest", {"FXMANIFEST.LUA"}, {"FXMANIFEST.LUA"}, std::nullopt, {}, "update", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipWriter writer;
    // Members ending in a slash are written empty so that they are folder entries.
    for (const auto& m : c.members) writer.add_file(m, m.ends_with("/") ? "" : "-- x\n");
    const ZipAnalysis a = analyze(writer);
    EXPECT_EQ(paths(a), c.paths);
    EXPECT_EQ(a.root_folder, c.root);
    EXPECT_EQ(a.resource_folders, c.folders);
    EXPECT_EQ(a.detected_script, c.detected);
    EXPECT_EQ(a.has_fxmanifest, c.has_manifest);
    EXPECT_EQ(a.total_files, c.paths.size());
  }
}

TEST_F(AnalyzeZipTest, CategoriesLookAtTheWholeLowerCasedPath) {
  struct Case {
    std::string path;
    std::string content;
    FileCategory category;
  } cases[] = {
      {"fxmanifest.lua", "fx", FileCategory::Manifest},
      {"__resource.lua", "fx", FileCategory::Manifest},
      {"sub/fxmanifest.lua", "fx", FileCategory::Regular},
      {"config/install.sql", "select 1;", FileCategory::Sql},
      {"CONFIG/Vehicles.LUA", "x", FileCategory::Config},
      {"config.json", "{}", FileCategory::Config},
      {"myconfigs/a.txt", "", FileCategory::Config},
      {"shared.lua", "", FileCategory::Config},
      {"mysettings.lua", "", FileCategory::Config},
      {"locales.lua", "", FileCategory::Config},
      {"package.json", "{}", FileCategory::Regular},
      {"locales/en.json", "{}", FileCategory::Config},
      {"node_modules/x/index.json", "{}", FileCategory::Config},
      {"a.yaml", "", FileCategory::Config},
      {"a.yml", "", FileCategory::Config},
      {"client/main.lua", "print(1)", FileCategory::Regular},
      {"empty.lua", "", FileCategory::Regular},
      {"cfx3.lua", "CFX", FileCategory::Regular},
      {"cfx4.lua", "CFX!", FileCategory::Escrow},
      {"nul.lua", std::string("ab\0cd", 5), FileCategory::Escrow},
      {"binary.lua", "\xFF\xFEwhatever", FileCategory::Escrow},
      // A plain text whose 128-byte prefix cuts a two-byte character in half.
      {"cut.lua", std::string(127, 'a') + "\xC3\xA9", FileCategory::Escrow},
      {"whole.lua", std::string(126, 'a') + "\xC3\xA9", FileCategory::Regular},
      {"late_nul.lua", std::string(200, 'a') + std::string(1, '\0'), FileCategory::Regular},
      {"stream/car.ytd", "\x00\x01", FileCategory::Regular},
  };
  ZipWriter writer;
  // Wrapped in one folder, so the root is that folder and the paths come out as listed.
  for (const Case& c : cases) writer.add_file("res/" + c.path, c.content, test::ZipMethod::Deflate);
  const ZipAnalysis a = analyze(writer);
  // Files keep member order, and each category list holds its paths in that order. Manifests
  // appear in none of the lists.
  ASSERT_EQ(a.files.size(), std::size(cases));
  Strings config, escrow, sql, regular;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(a.files[i].path, cases[i].path);
    EXPECT_EQ(a.files[i].category, cases[i].category);
    EXPECT_EQ(a.files[i].size, cases[i].content.size());
    switch (cases[i].category) {
      case FileCategory::Config:
        config.push_back(cases[i].path);
        break;
      case FileCategory::Escrow:
        escrow.push_back(cases[i].path);
        break;
      case FileCategory::Sql:
        sql.push_back(cases[i].path);
        break;
      case FileCategory::Regular:
        regular.push_back(cases[i].path);
        break;
      case FileCategory::Manifest:
        break;
    }
  }
  EXPECT_EQ(a.config_files, config);
  EXPECT_EQ(a.escrow_files, escrow);
  EXPECT_EQ(a.sql_files, sql);
  EXPECT_EQ(a.regular_files, regular);
  EXPECT_TRUE(a.has_fxmanifest);
}

// Folder entries are left out of both the files and the size. The member with an empty name adds
// to the size but is not listed as a file.
TEST_F(AnalyzeZipTest, SizesCountEveryFileButFolders) {
  ZipWriter writer;
  writer.add_folder("res/").add_file("res/a.txt", "12345").add_file("res/[x]/", "").add_file("", "abc");
  // A folder whose recorded size is not zero is still left out of the total.
  ZipEntrySpec odd_folder;
  odd_folder.name = "res/odd/";
  odd_folder.content = "zz";
  writer.add(odd_folder);
  const ZipAnalysis a = analyze(writer);
  EXPECT_EQ(paths(a), Strings{"a.txt"});
  // 5 bytes from a.txt plus 3 from the empty-named member gives 8.
  EXPECT_EQ(a.total_size, 8u);  // a.txt and the member with the empty name
}

// When the detected name falls back to the file name, every ".pack" is removed and then the last
// extension is dropped. For x.pa.packck.zip, removing the single ".pack" gives x.pack.zip, and
// dropping .zip leaves x.pack. A leading dot is not taken for an extension.
TEST_F(AnalyzeZipTest, FileNameFallbackDropsPackAndTheLastExtension) {
  struct Case {
    const char* file;
    const char* detected;
  } cases[] = {{"vehicles.pack.zip", "vehicles"},
               {"myscript_1.2.0.zip", "myscript_1.2.0"},
               {"noext", "noext"},
               {".hidden", ".hidden"},
               {"a.pack.pack.zip", "a"},
               // Occurrences are those of the name as it is: removing one never makes another.
               {"x.pa.packck.zip", "x.pack"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The only member sits under a category folder, so neither a resource folder nor the root can
    // give the name.
    EXPECT_EQ(analyze(ZipWriter().add_file("[cat]/x.txt", "x"), c.file).detected_script, c.detected);
  }
}

// Failures while opening the archive, including a damaged central header, start with "Invalid ZIP
// file: ". Failures while reading a member, such as encryption, raw method 14 or a damaged local
// header, start with "Error reading ZIP entry: ". A missing file starts with "Cannot open ZIP
// file: " followed by the system's text.
TEST_F(AnalyzeZipTest, FailuresCarryTheReadersText) {
  ZipEntrySpec secret;
  secret.name = "res/secret.lua";
  secret.content = "x";
  secret.encrypted = true;
  ZipEntrySpec lzma;
  lzma.name = "res/a.lua";
  lzma.raw_method = 14;
  const test::ZipBytes ok = ZipWriter().add_file("res/a.lua", "a").add_file("res/b.lua", "b").build();
  std::string bad_local = ok.bytes;
  // Overwriting the first byte of the second member's header breaks its signature, while the rest
  // of the archive stays intact.
  bad_local[ok.layout.local_header_offsets[1]] = 'X';
  std::string bad_central = ok.bytes;
  bad_central[ok.layout.central_header_offsets[1]] = 'X';
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"not an archive", "just text", "Invalid ZIP file: invalid Zip archive: Could not find central directory end"},
      {"encrypted member", ZipWriter().add_file("res/a.lua", "a").add(secret).bytes(),
       "Error reading ZIP entry: unsupported Zip archive: Password required to decrypt file"},
      {"unknown method", ZipWriter().add(lzma).bytes(),
       "Error reading ZIP entry: unsupported Zip archive: Compression method not supported"},
      {"damaged local header", bad_local, "Error reading ZIP entry: invalid Zip archive: Invalid local file header"},
      {"damaged central header", bad_central,
       "Invalid ZIP file: invalid Zip archive: Invalid Central Directory header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure(c.bytes), c.message);
  }
  auto missing = analyze_zip((dir_.path() / "absent.zip").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Cannot open ZIP file: No such file or directory");
}

// The category probe reads only a prefix. A member it can read is still probed even though its CRC
// is wrong, while a member it cannot decode at all falls back to Regular instead of failing the
// analysis.
TEST_F(AnalyzeZipTest, AFailedContentProbeMakesTheMemberRegular) {
  ZipEntrySpec broken;
  broken.name = "res/client.lua";
  broken.content = std::string("\0\0\0\0", 4);
  broken.crc_override = 0xDEADBEEF;
  ZipEntrySpec undecodable;  // labelled deflate, but the first block has the reserved type
  undecodable.name = "res/bad.lua";
  undecodable.content = "\xFF\xFF\xFF\xFF";
  undecodable.raw_method = 8;
  const ZipAnalysis a = analyze(ZipWriter().add(broken).add(undecodable));
  ASSERT_EQ(a.files.size(), 2u);
  EXPECT_EQ(a.files[0].category, FileCategory::Escrow);  // 4 bytes read, the end (and its CRC) not reached
  EXPECT_EQ(a.files[1].category, FileCategory::Regular);
}

// With the UTF-8 flag set, invalid bytes become U+FFFD. Without the flag, the name is read as code
// page 437 and comes out as a two-byte UTF-8 character.
TEST_F(AnalyzeZipTest, InvalidUtf8NamesBecomeReplacementCharacters) {
  ZipEntrySpec bad;
  bad.name = "res/caf\xE9.lua";
  bad.utf8_flag = true;
  bad.content = "x";
  ZipEntrySpec cp437;
  cp437.name =
      "res/\x81"
      "ber.lua";
  cp437.content = "x";
  const ZipAnalysis a = analyze(ZipWriter().add(bad).add(cp437));
  EXPECT_EQ(paths(a), (Strings{"caf\xEF\xBF\xBD.lua",
                               "\xC3\xBC"
                               "ber.lua"}));
}

// Lower-casing for categories covers non-ASCII letters too, so the Kelvin-sign name still ends in
// .sql, while paths and the root keep their original case. __RESOURCE.LUA below the root is
// Regular, yet it still makes its folder a resource folder.
TEST_F(AnalyzeZipTest, NonAsciiNamesAreLowerCasedInFull) {
  auto utf8 = [](std::string name, std::string content = "x") {
    ZipEntrySpec spec;
    spec.name = std::move(name);
    spec.content = std::move(content);
    spec.utf8_flag = true;
    spec.method = test::ZipMethod::Deflate;
    return spec;
  };
  const ZipAnalysis a = analyze(ZipWriter()
                                    .add(utf8("R\xC3\x89S/FXMANIFEST.LUA"))
                                    .add(utf8("R\xC3\x89S/\xCE\xA3\xCE\xA3/CONFIG.LUA"))
                                    .add(utf8("R\xC3\x89S/\xC4\xB0.LUA", "CFX!"))
                                    .add(utf8("R\xC3\x89S/K\xE2\x84\xAA.SQL"))
                                    .add(utf8("R\xC3\x89S/\xC3\x9C"
                                              "ber/__RESOURCE.LUA")));
  EXPECT_EQ(a.root_folder, "R\xC3\x89S");
  EXPECT_EQ(paths(a), (Strings{"FXMANIFEST.LUA", "\xCE\xA3\xCE\xA3/CONFIG.LUA", "\xC4\xB0.LUA", "K\xE2\x84\xAA.SQL",
                               "\xC3\x9C"
                               "ber/__RESOURCE.LUA"}));
  ASSERT_EQ(a.files.size(), 5u);
  EXPECT_EQ(a.files[0].category, FileCategory::Manifest);
  EXPECT_EQ(a.files[1].category, FileCategory::Config);
  EXPECT_EQ(a.files[2].category, FileCategory::Escrow);
  EXPECT_EQ(a.files[3].category, FileCategory::Sql);
  EXPECT_EQ(a.files[4].category, FileCategory::Regular);
  EXPECT_TRUE(a.has_fxmanifest);
  EXPECT_EQ(a.resource_folders, (Strings{"R\xC3\x89S",
                                         "\xC3\x9C"
                                         "ber"}));
}

// Enough members for the first pass to spread them over several pieces of work.
constexpr int kManyMembers = 2600;

// The pattern repeats every five members: a regular file, an escrow file under the category [x], a
// JSON config, a folder entry and a member with an empty name. Order and categories must survive
// the split into pieces, and only the files with non-empty paths are counted.
TEST_F(AnalyzeZipTest, ManyMembersKeepTheirOrderAndCategories) {
  ZipWriter writer;
  Strings expected_paths, escrow, regular, config;
  std::vector<FileCategory> expected_categories;
  std::uint64_t total = 0;
  for (int k = 0; k < kManyMembers; ++k) {
    const std::string n = std::to_string(k);
    const auto method = k % 3 == 0 ? test::ZipMethod::Stored : test::ZipMethod::Deflate;
    switch (k % 5) {
      case 0:
        writer.add_file("res/client/f" + n + ".lua", "print(" + n + ")", method);
        expected_paths.push_back("client/f" + n + ".lua");
        regular.push_back(expected_paths.back());
        expected_categories.push_back(FileCategory::Regular);
        // The content is "print(" plus the number plus ")", so its size is 7 plus the number of
        // digits.
        total += 7 + n.size();
        break;
      case 1:
        writer.add_file("res/[x]/esc/f" + n + ".lua", "CFX" + std::string(200, static_cast<char>(k)), method);
        expected_paths.push_back("esc/f" + n + ".lua");
        escrow.push_back(expected_paths.back());
        expected_categories.push_back(FileCategory::Escrow);
        total += 203;
        break;
      case 2:
        writer.add_file("res/cfg/f" + n + ".json", "{}", method);
        expected_paths.push_back("cfg/f" + n + ".json");
        config.push_back(expected_paths.back());
        expected_categories.push_back(FileCategory::Config);
        total += 2;
        break;
      case 3:
        writer.add_folder("res/d" + n + "/");
        break;
      default:
        writer.add_file("", "abc", method);  // a file whose path comes out empty
        total += 3;
        break;
    }
  }
  const ZipAnalysis a = analyze(writer);
  EXPECT_EQ(paths(a), expected_paths);
  std::vector<FileCategory> categories;
  for (const ZipFileEntry& f : a.files) categories.push_back(f.category);
  EXPECT_EQ(categories, expected_categories);
  EXPECT_EQ(a.escrow_files, escrow);
  EXPECT_EQ(a.regular_files, regular);
  EXPECT_EQ(a.config_files, config);
  EXPECT_EQ(a.total_size, total);
  EXPECT_EQ(a.total_files, expected_paths.size());
}

// However the members are split into pieces, the reported error is the one from the earliest
// faulty member in archive order, not the first one found.
TEST_F(AnalyzeZipTest, TheFirstFailingMemberInOrderIsReported) {
  enum class Fault { Encrypted, UnknownMethod, DamagedLocalHeader };
  const std::string encrypted = "Error reading ZIP entry: unsupported Zip archive: Password required to decrypt file";
  const std::string unknown = "Error reading ZIP entry: unsupported Zip archive: Compression method not supported";
  const std::string damaged = "Error reading ZIP entry: invalid Zip archive: Invalid local file header";
  struct Case {
    const char* name;
    std::vector<std::pair<int, Fault>> faults;
    std::string message;
  } cases[] = {
      {"one early", {{5, Fault::Encrypted}}, encrypted},
      {"one in the last piece", {{kManyMembers - 1, Fault::UnknownMethod}}, unknown},
      {"an early one before a later one", {{7, Fault::DamagedLocalHeader}, {2000, Fault::Encrypted}}, damaged},
      {"two in later pieces", {{1500, Fault::UnknownMethod}, {2500, Fault::Encrypted}}, unknown},
      {"two in one piece", {{1030, Fault::Encrypted}, {1031, Fault::DamagedLocalHeader}}, encrypted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipWriter writer;
    std::vector<int> damage;
    for (int k = 0; k < kManyMembers; ++k) {
      ZipEntrySpec spec;
      spec.name = "res/f" + std::to_string(k) + ".lua";
      spec.content = "print(" + std::to_string(k) + ")";
      spec.method = test::ZipMethod::Deflate;
      for (const auto& [at, fault] : c.faults) {
        if (at != k) continue;
        if (fault == Fault::Encrypted) spec.encrypted = true;
        if (fault == Fault::UnknownMethod) spec.raw_method = 14;
        if (fault == Fault::DamagedLocalHeader) damage.push_back(k);
      }
      writer.add(spec);
    }
    test::ZipBytes built = writer.build();
    // Every member is a file, so index k is the k-th local header. Damage is applied after
    // building so that the layout offsets still point to the right bytes.
    for (const int k : damage) built.bytes[built.layout.local_header_offsets[k]] = 'X';
    EXPECT_EQ(failure(built.bytes), c.message);
  }
}

}  // namespace
}  // namespace kestravon
