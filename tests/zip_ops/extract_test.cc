/*
 * Tests archive extraction (extract_zip and extract_zip_chosen) and the work-folder helpers
 * (make_work_folder and extract_temp_dir). Each test builds an archive with ZipWriter inside a
 * scratch directory, extracts it, and compares three things: the returned list of written paths,
 * the error text, and the tree left on disk. ExtractZipTest gives every test one archive path and
 * one target folder. The loops reuse both, so each case removes the target before it extracts
 * again. WorkFolderTest points XDG_CACHE_HOME into the scratch directory, so every cache and work
 * folder it checks lives there.
 */
#include "zip_ops/extract.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "support/file_tree.h"
#include "support/ordinary_user.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"
#include "zip_ops/work_folder.h"

namespace kestravon {
namespace {

using test::ZipEntrySpec;
using test::ZipWriter;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// Every path under root, relative, sorted, folders with a trailing "/".
Strings tree(const fs::path& root) {
  // The iterator does not follow directory links, so a link that leads out of root cannot pull
  // outside paths into the listing.
  Strings out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    out.push_back(fs::relative(e.path(), root).generic_string() + (e.is_directory() ? "/" : ""));
  // The sort compares plain characters, so "client/" comes before "client/main.lua", and that
  // comes before "empty/" and "fxmanifest.lua". Expected lists must be written in that order.
  std::sort(out.begin(), out.end());
  return out;
}

class ExtractZipTest : public ::testing::Test {
 protected:
  // Every call writes to the same "in.zip" and overwrites the archive from the last call. Callers
  // therefore extract before they build the next archive.
  std::string zip_path(const ZipWriter& writer) {
    const auto path = dir_.path() / "in.zip";
    writer.write(path);
    return path.string();
  }
  // The target sits two levels below a folder that does not exist yet, so extraction must create
  // the missing parents. The extra "out" level also gives the hostile-name test a place to catch
  // anything that climbs one level up.
  fs::path target() const { return dir_.path() / "out" / "deep"; }

  test::ScratchDir dir_;
};

TEST_F(ExtractZipTest, WritesPathsLikeTheAnalysisForWrappedArchives) {
  // The returned list holds only files, so it is the same with or without folder entries. Only the
  // tree differs: "empty/" exists only as a folder entry, so it appears only when folder entries
  // are added.
  for (const bool folder_entries : {false, true}) {
    SCOPED_TRACE(folder_entries);
    ZipWriter writer;
    if (folder_entries) writer.add_folder("myscript/").add_folder("myscript/client/").add_folder("myscript/empty/");
    writer.add_file("myscript/fxmanifest.lua", "fx", test::ZipMethod::Deflate)
        .add_file("myscript/client/main.lua", "main", test::ZipMethod::Bzip2);
    // The target is reused across both iterations. Without this removal, files from the first run
    // would show up in the second run's tree.
    fs::remove_all(target());
    auto written = extract_zip(zip_path(writer), target());
    ASSERT_TRUE(written) << written.error();
    // The wrapping "myscript/" folder is stripped, and the list keeps archive order rather than
    // sorted order.
    EXPECT_EQ(*written, (Strings{"fxmanifest.lua", "client/main.lua"}));
    EXPECT_EQ(test::read_text(target() / "client/main.lua"), "main");
    Strings expected = {"client/", "client/main.lua", "fxmanifest.lua"};
    // Index 2 places "empty/" between "client/main.lua" and "fxmanifest.lua", which matches the
    // sorted output of tree.
    if (folder_entries) expected.insert(expected.begin() + 2, "empty/");
    EXPECT_EQ(tree(target()), expected);
  }
}

TEST_F(ExtractZipTest, RootIsTheFolderThatWrapsEveryFile) {
  // Each case gives member names in archive order and the list expected back. Case one shows that
  // a file at the top ("README.md") stays where it is while the single folder is still stripped.
  // Case two shows that a bracketed top folder is stripped and the folder below it is kept. Case
  // three shows that a name ending in "/" counts as a folder and is not listed. Case four shows
  // that two top folders with files keep their full paths.
  struct Case {
    const char* name;
    Strings members;
    Strings written;
  } cases[] = {
      {"file at the top first",
       {"README.md", "myscript/fxmanifest.lua", "myscript/client.lua"},
       {"README.md", "fxmanifest.lua", "client.lua"}},
      {"category member first", {"[qb]/qb-core/fxmanifest.lua"}, {"qb-core/fxmanifest.lua"}},
      {"other top folder entry first", {"docs/", "myscript/a.lua"}, {"a.lua"}},
      {"two resources side by side",
       {"res_a/fxmanifest.lua", "res_b/fxmanifest.lua", "res_a/client.lua"},
       {"res_a/fxmanifest.lua", "res_b/fxmanifest.lua", "res_a/client.lua"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipWriter writer;
    // Every member gets empty content, because only the names decide the returned paths.
    for (const auto& m : c.members) writer.add_file(m, "");
    fs::remove_all(target());
    auto written = extract_zip(zip_path(writer), target());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, c.written);
  }
}

// Both "[a]/x.lua" and "[b]/x.lua" come out as "x.lua". The file is written twice and the later
// member's content stays. The list still names the path once for each member.
TEST_F(ExtractZipTest, LaterDuplicateWinsAndBothAreListed) {
  auto written = extract_zip(
      zip_path(ZipWriter().add_file("readme.txt", "r").add_file("[a]/x.lua", "first").add_file("[b]/x.lua", "second")),
      target());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, (Strings{"readme.txt", "x.lua", "x.lua"}));
  EXPECT_EQ(test::read_text(target() / "x.lua"), "second");
}

// Every hostile name is dropped without an error or a list entry. The members before and after it
// are still written, so one bad name does not stop the run.
TEST_F(ExtractZipTest, HostileNamesNeverLeaveTheTarget) {
  ZipWriter writer;
  writer.add_file("readme.txt", "r");
  for (const char* name : {"../evil.lua", "a/../../evil.lua", "C:/x", "c:evil", "/abs.lua", "\\\\server\\share\\x",
                           "..\\win.lua", "ok/../../../evil/", "[cat]/../evil.lua"})
    writer.add_file(name, "evil");
  writer.add_file("fine/inner.lua", "fine");
  auto written = extract_zip(zip_path(writer), target());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, (Strings{"readme.txt", "fine/inner.lua"}));
  // The listing starts at "out", not at the target, so a name that climbs one level out of "deep"
  // would show up as an extra entry here.
  EXPECT_EQ(tree(dir_.path() / "out"), (Strings{"deep/", "deep/fine/", "deep/fine/inner.lua", "deep/readme.txt"}));
  // This check catches a name that climbs two levels and would land beside "out".
  EXPECT_FALSE(fs::exists(dir_.path() / "evil.lua"));
}

// An archive with no members still succeeds. It returns an empty list and creates the target with
// its missing parents.
TEST_F(ExtractZipTest, EmptyArchiveCreatesTheTarget) {
  auto written = extract_zip(zip_path(ZipWriter()), target());
  ASSERT_TRUE(written) << written.error();
  EXPECT_TRUE(written->empty());
  EXPECT_TRUE(fs::is_directory(target()));
}

// The encrypted third member ends the run. The two members before it stay written, and the fourth
// member is never written. The error text is the reader's message behind the "Error reading entry:
// " prefix.
TEST_F(ExtractZipTest, StopsAtTheFirstMemberThatCannotBeOpened) {
  ZipEntrySpec secret;
  secret.name = "res/secret.lua";
  secret.encrypted = true;
  auto written = extract_zip(zip_path(ZipWriter()
                                          .add_file("res/one.lua", "1")
                                          .add_file("res/two.lua", "2")
                                          .add(secret)
                                          .add_file("res/four.lua", "4")),
                             target());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Error reading entry: unsupported Zip archive: Password required to decrypt file");
  EXPECT_EQ(tree(target()), (Strings{"one.lua", "two.lua"}));
}

// When the archive cannot be opened or parsed, the target is never created. This is why "out" is
// still absent after both failures.
TEST_F(ExtractZipTest, ArchiveFailuresCreateNothing) {
  const auto not_zip = dir_.path() / "plain.zip";
  test::write_bytes(not_zip, "not an archive");
  auto invalid = extract_zip(not_zip.string(), target());
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "Invalid ZIP: invalid Zip archive: Could not find central directory end");
  auto missing = extract_zip((dir_.path() / "absent.zip").string(), target());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Cannot open ZIP: No such file or directory");
  EXPECT_FALSE(fs::exists(dir_.path() / "out"));

  // A regular file used as a folder on the target's path makes target creation fail, and the
  // system's "Not a directory" text is passed through.
  test::write_bytes(dir_.path() / "blocker", "file");
  auto blocked = extract_zip(zip_path(ZipWriter()), dir_.path() / "blocker" / "sub");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Cannot create target dir: Not a directory");
}

// A member whose content fails leaves no damaged file: neither a fresh one nor
// a truncated overwrite of what was there, small or streamed.
TEST_F(ExtractZipTest, FailedContentLeavesNoDamagedFile) {
  std::string big;
  // The loop grows the text until it reaches 9 MiB (9 << 20 bytes). Together with the small
  // string, this covers both the small and the streamed roads named above.
  for (int i = 0; big.size() < (9u << 20); ++i) big += "line " + std::to_string(i) + "\n";
  const std::string small = "small content\n";
  const std::string* contents[] = {&small, &big};
  for (const std::string* content : contents) {
    for (const auto method : {test::ZipMethod::Stored, test::ZipMethod::Deflate, test::ZipMethod::Zstd}) {
      SCOPED_TRACE(std::to_string(content->size()) + " bytes, method " + std::to_string(static_cast<int>(method)));
      ZipEntrySpec bad;
      bad.name = "res/data.txt";
      bad.content = *content;
      bad.method = method;
      // The stored checksum is overridden so that it no longer matches the content. Every method
      // then fails with a checksum error instead of a read error.
      bad.crc_override = 0x01020304;
      fs::remove_all(target());
      auto fresh = extract_zip(zip_path(ZipWriter().add_file("res/first.txt", "1").add(bad)), target());
      ASSERT_FALSE(fresh);
      // The message names the path below the stripped "res/" folder, not the name inside the
      // archive.
      EXPECT_EQ(fresh.error(), "Error extracting data.txt: Invalid checksum");
      // "first.txt", written before the failure, stays. No partial "data.txt" and no leftover side
      // file remain.
      EXPECT_EQ(tree(target()), Strings{"first.txt"});

      // This seeds an installed copy, so the second run tries to overwrite an existing file with
      // failing content.
      test::write_bytes(target() / "data.txt", "the installed copy");
      auto over = extract_zip(zip_path(ZipWriter().add(bad)), target());
      ASSERT_FALSE(over);
      // The old file must be neither truncated nor replaced when the new content fails its
      // checksum.
      EXPECT_EQ(test::read_text(target() / "data.txt"), "the installed copy");
      EXPECT_EQ(tree(target()), (Strings{"data.txt", "first.txt"}));
    }
  }
}

TEST_F(ExtractZipTest, LargeMembersStreamIntoPlace) {
  std::string big;
  // The loop grows the text to 12 MiB. The member is deflated, and it replaces a small existing
  // file of the same name.
  for (int i = 0; big.size() < (12u << 20); ++i) big += "row " + std::to_string(i) + "\n";
  test::write_bytes(target() / "big.txt", "old");
  auto written = extract_zip(zip_path(ZipWriter().add_file("res/big.txt", big, test::ZipMethod::Deflate)), target());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(test::read_text(target() / "big.txt"), big);
  // Only "big.txt" remains, so streaming into place leaves no side file behind in the target.
  EXPECT_EQ(tree(target()), Strings{"big.txt"});
}

TEST_F(ExtractZipTest, WriteFailuresNameThePath) {
  fs::create_directories(target() / "taken.lua");  // a folder where the file should go
  auto folder = extract_zip(zip_path(ZipWriter().add_file("res/taken.lua", "x")), target());
  ASSERT_FALSE(folder);
  // Write errors carry the member's path after stripping, followed by the system error text.
  EXPECT_EQ(folder.error(), "Error writing taken.lua: Is a directory");

  test::write_bytes(target() / "file", "x");  // a file where a folder should go
  auto parent = extract_zip(zip_path(ZipWriter().add_file("res/file/inner.lua", "x")), target());
  ASSERT_FALSE(parent);
  EXPECT_EQ(parent.error(), "Error writing file/inner.lua: Not a directory");
}

// Every path under root with its content ("/" for a folder), links not followed.
std::map<std::string, std::string> contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).generic_string();
    // Folders map to "/" so that an empty folder and an empty file compare as different entries.
    out[rel] = e.is_directory() ? "/" : test::read_text(e.path());
  }
  return out;
}

// Spread over folders and out of folder order, so that several threads write at once.
ZipWriter& add_many(ZipWriter& writer, int from, int to) {
  for (int f = from; f < to; ++f) {
    // For example, f = 27 gives "res/d4/s3/f27.lua" (27 % 23 = 4, 27 % 4 = 3) with content "file
    // 27\n". It is Stored because 27 % 3 is 0; other values of f are Deflated. Later tests depend
    // on these names: f1 is d1/s1, f2 is d2/s2, f3 is d3/s3, f5 is d5/s1 and f24 is d1/s0.
    writer.add_file("res/d" + std::to_string(f % 23) + "/s" + std::to_string(f % 4) + "/f" + std::to_string(f) + ".lua",
                    "file " + std::to_string(f) + "\n", f % 3 ? test::ZipMethod::Deflate : test::ZipMethod::Stored);
  }
  return writer;
}

// Builds a Deflated member whose checksum is overridden, which the tests expect to be reported as
// "Invalid checksum".
ZipEntrySpec bad_checksum(const std::string& name, std::string content) {
  ZipEntrySpec spec;
  spec.name = name;
  spec.content = std::move(content);
  spec.method = test::ZipMethod::Deflate;
  spec.crc_override = 0x01020304;
  return spec;
}

// Builds a member marked as encrypted, which the tests expect to fail with the reader's "Password
// required" message.
ZipEntrySpec encrypted(const std::string& name) {
  ZipEntrySpec spec;
  spec.name = name;
  spec.content = "secret";
  spec.encrypted = true;
  return spec;
}

// Into an empty folder the members are written several at a time; into one
// that holds a file already, one after the other. Both must answer the same
// and leave the same tree, failures included.
TEST_F(ExtractZipTest, AnEmptyTargetEndsAsAOneByOneExtractionWould) {
  // This 2 MiB member sits in a folder no other member uses, so its failure is checked on the
  // streamed road together with a folder that must be created.
  const std::string big(2u << 20, 'b');
  // Each case lists the error both runs must return. When members fail, the case also fixes which
  // one is reported: the earliest in archive order, even when several members are being written at
  // once.
  struct Case {
    const char* name;
    std::function<void(ZipWriter&)> build;
    std::string error;  // empty: success
  } cases[] = {
      {"many folders, folder entries and an empty folder",
       [](ZipWriter& w) {
         // Explicit folder entries, including a nested one and one that stays empty, are mixed
         // with files so that folder creation is compared too.
         w.add_folder("res/").add_folder("res/d1/").add_folder("res/empty/").add_folder("res/deep/er/");
         add_many(w, 0, 400);
         // The 3 MiB member goes through the streamed road while many small members are written at
         // the same time.
         w.add_file("res/top.lua", "top").add_file("res/d3/streamed.bin", std::string(3u << 20, 's'));
       },
       ""},
      {"hostile names among many",
       [](ZipWriter& w) {
         add_many(w, 0, 100);
         // The two hostile names fall between two batches. Dropping them must not disturb the
         // members on either side.
         w.add_file("res/../evil.lua", "x").add_file("res/C:/x", "x");
         add_many(w, 100, 200);
       },
       ""},
      {"encrypted member in the middle",
       [](ZipWriter& w) { add_many(add_many(w, 0, 150).add(encrypted("res/d0/secret.lua")), 150, 400); },
       "Error reading entry: unsupported Zip archive: Password required to decrypt file"},
      {"bad checksum in the middle",
       [](ZipWriter& w) { add_many(add_many(w, 0, 250).add(bad_checksum("res/d9/s1/bad.lua", "bad")), 250, 400); },
       "Error extracting d9/s1/bad.lua: Invalid checksum"},
      {"bad checksum in a new folder of a streamed member",
       [&](ZipWriter& w) { add_many(add_many(w, 0, 250).add(bad_checksum("res/new/big.bin", big)), 250, 400); },
       "Error extracting new/big.bin: Invalid checksum"},
      {"two failures: the earlier member's is answered",
       [](ZipWriter& w) {
         // The checksum failure comes before the encrypted member in archive order, so its message
         // must win on both roads.
         add_many(w, 0, 100).add(bad_checksum("res/d2/first.lua", "x"));
         add_many(w, 100, 300).add(encrypted("res/d2/second.lua"));
         add_many(w, 300, 400);
       },
       "Error extracting d2/first.lua: Invalid checksum"},
      {"the first member fails", [](ZipWriter& w) { add_many(w.add(encrypted("res/secret.lua")), 0, 200); },
       "Error reading entry: unsupported Zip archive: Password required to decrypt file"},
      {"the last member fails", [](ZipWriter& w) { add_many(w, 0, 200).add(bad_checksum("res/d5/s0/last.lua", "x")); },
       "Error extracting d5/s0/last.lua: Invalid checksum"},
      {"a file where a later folder goes", [](ZipWriter& w) { add_many(w.add_file("res/d1", "file"), 0, 100); },
       "Error writing d1/s1/f1.lua: Not a directory"},
      {"a folder where a later file goes", [](ZipWriter& w) { add_many(w, 0, 100).add_file("res/d1/s1", "file"); },
       "Error writing d1/s1: Is a directory"},
      {"a path twice", [](ZipWriter& w) { add_many(w, 0, 100).add_file("res/d1/s1/f1.lua", "again"); }, ""},
      {"doubled slashes and dots",
       [](ZipWriter& w) { add_many(w, 0, 100).add_file("res/d1//s1/x.lua", "x").add_file("res/./d2/y.lua", "y"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipWriter writer;
    c.build(writer);
    const std::string zip = zip_path(writer);
    const fs::path fresh = dir_.path() / "fresh";
    const fs::path seeded = dir_.path() / "seeded";
    fs::remove_all(fresh);
    fs::remove_all(seeded);
    // Seeding a file makes this target non-empty, which forces the one-after-the-other road
    // described above.
    test::write_bytes(seeded / "seed.txt", "here before");

    const auto together = extract_zip(zip, fresh);
    const auto in_order = extract_zip(zip, seeded);
    if (c.error.empty()) {
      ASSERT_TRUE(together) << together.error();
      ASSERT_TRUE(in_order) << in_order.error();
      // The lists must be equal in order as well, so the side-by-side road must still answer in
      // archive order.
      EXPECT_EQ(*together, *in_order);
    } else {
      ASSERT_FALSE(together);
      EXPECT_EQ(together.error(), c.error);
      ASSERT_FALSE(in_order);
      EXPECT_EQ(in_order.error(), c.error);
    }
    // The trees are compared in every case, failures included. The side-by-side road must
    // therefore leave exactly what the one-by-one road left before it stopped.
    auto expected = contents(seeded);
    expected.erase("seed.txt");
    EXPECT_EQ(contents(fresh), expected);
  }
}

// Only the wanted paths are written, on either road; the rest is still read
// and checked, so a damaged member fails the extraction as it would have.
TEST_F(ExtractZipTest, OnlyWantedPathsAreWrittenAndEveryMemberIsChecked) {
  // A path is wanted when it equals an entry or lies below one. For "d3/s3", the path
  // "d3/s3/f3.lua" matches, but "d3/s30.lua" does not, because the next character must be "/".
  const auto wanted_of = [](Strings paths) {
    return [paths = std::move(paths)](std::string_view rel) {
      for (const std::string& p : paths) {
        if (rel == p || (rel.starts_with(p) && rel.size() > p.size() && rel[p.size()] == '/')) return true;
      }
      return false;
    };
  };
  // The expected contents include every parent folder created for a wanted file. A wanted folder
  // entry such as "empty" is created, and an unwanted one is not.
  struct Case {
    const char* name;
    std::function<void(ZipWriter&)> build;
    Strings wanted;
    std::string error;                         // empty: success
    std::map<std::string, std::string> holds;  // what the target holds after (seed.txt aside)
    Strings answered;                          // success: the files written, sorted
  } cases[] = {
      {"two files of many, and an empty folder member",
       [](ZipWriter& w) { add_many(w.add_folder("res/empty/").add_folder("res/unwanted/"), 0, 200); },
       {"d1/s1/f1.lua", "d5/s1/f5.lua", "empty"},
       "",
       {{"d1", "/"},
        {"d1/s1", "/"},
        {"d1/s1/f1.lua", "file 1\n"},
        {"d5", "/"},
        {"d5/s1", "/"},
        {"d5/s1/f5.lua", "file 5\n"},
        {"empty", "/"}},
       {"d1/s1/f1.lua", "d5/s1/f5.lua"}},
      {"a wanted folder takes what lies below it",
       [](ZipWriter& w) { add_many(w, 0, 50); },
       {"d3/s3"},
       "",
       {{"d3", "/"}, {"d3/s3", "/"}, {"d3/s3/f3.lua", "file 3\n"}},
       {"d3/s3/f3.lua"}},
      {"a damaged member no one wants",
       [](ZipWriter& w) { add_many(add_many(w, 0, 100).add(bad_checksum("res/d9/s1/bad.lua", "bad")), 100, 200); },
       {"d1/s1/f1.lua"},
       "Error extracting d9/s1/bad.lua: Invalid checksum",
       {{"d1", "/"}, {"d1/s1", "/"}, {"d1/s1/f1.lua", "file 1\n"}},
       {}},
      {"a damaged member no one wants, larger than memory holds",
       [](ZipWriter& w) { add_many(w, 0, 10).add(bad_checksum("res/big.bin", std::string(5u << 20, 'b'))); },
       {},
       "Error extracting big.bin: Invalid checksum",
       {},
       {}},
      {"an encrypted member no one wants",
       [](ZipWriter& w) { add_many(w, 0, 10).add(encrypted("res/d2/secret.lua")); },
       {},
       "Error reading entry: unsupported Zip archive: Password required to decrypt file",
       {},
       {}},
      {"nothing wanted", [](ZipWriter& w) { add_many(w, 0, 100); }, {}, "", {}, {}},
      // Written where the system resolves it, as always: no wanted path can name it.
      {"a path with a doubled slash",
       [](ZipWriter& w) { add_many(w, 0, 20).add_file("res/d1//s1/x.lua", "x"); },
       {},
       "",
       {{"d1", "/"}, {"d1/s1", "/"}, {"d1/s1/x.lua", "x"}},
       {"d1//s1/x.lua"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipWriter writer;
    c.build(writer);
    const std::string zip = zip_path(writer);
    // Each case runs once into an empty target and once into a seeded one, so both roads must
    // honour the choice.
    for (const bool seeded : {false, true}) {
      SCOPED_TRACE(seeded ? "one after the other" : "side by side");
      const fs::path out = dir_.path() / "out";
      fs::remove_all(out);
      if (seeded) test::write_bytes(out / "seed.txt", "here before");
      // Wanted paths go to their own place and everything else is skipped. The empty loose-folder
      // argument means no member is chosen to go loose.
      const auto chosen = extract_zip_chosen(zip, out, {}, [&, wanted = wanted_of(c.wanted)](std::string_view rel) {
        return wanted(rel) ? MemberPlace::AtItsPath : MemberPlace::Skip;
      });
      // Converting the result to the same expected type as extract_zip lets one set of checks
      // serve both functions.
      const auto written = chosen ? std::expected<Strings, std::string>(chosen->written)
                                  : std::expected<Strings, std::string>(std::unexpected(chosen.error()));
      if (c.error.empty()) {
        ASSERT_TRUE(written) << written.error();
        Strings answered = *written;
        // The list is sorted before comparing, because the expected answers are given sorted.
        std::sort(answered.begin(), answered.end());
        EXPECT_EQ(answered, c.answered);
      } else {
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.error);
      }
      auto held = contents(out);
      // The seed file is not part of any expectation, so it is removed before comparing.
      held.erase("seed.txt");
      EXPECT_EQ(held, c.holds);
    }
  }
}

// Files chosen to go loose are written into the loose folder, under names of
// their own, and no folder is made for them; the rest as they always are.
TEST_F(ExtractZipTest, LooseFilesNeedNoFolder) {
  // Members under "d1/" are offered the loose folder, members under "d2/" go to their paths, and
  // all others are skipped.
  const auto choose = [](std::string_view rel) {
    if (rel.starts_with("d1/")) return MemberPlace::Loose;
    if (rel.starts_with("d2/")) return MemberPlace::AtItsPath;
    return MemberPlace::Skip;
  };
  // The apart field records whether the d1 files are expected in the loose folder. The cases show
  // they are not when the target already holds something, when a path appears twice, or when a
  // file blocks a folder. In those cases they are written at their paths.
  struct Case {
    const char* name;
    std::function<void(ZipWriter&)> build;
    bool seeded;        // the target holds a file already
    bool apart;         // the d1 files are expected in the loose folder
    std::string error;  // empty: success
  } cases[] = {
      {"loose and at their paths", [](ZipWriter& w) { add_many(w, 0, 200); }, false, true, ""},
      {"a target that holds something", [](ZipWriter& w) { add_many(w, 0, 200); }, true, false, ""},
      {"paths that depend on one another",
       [](ZipWriter& w) { add_many(w, 0, 200).add_file("res/d1/s1/f1.lua", "again"); }, false, false, ""},
      {"a loose file where a loose folder goes",
       [](ZipWriter& w) { add_many(w.add_file("res/d1/s1", "a file"), 0, 50); }, false, false,
       "Error writing d1/s1/f1.lua: Not a directory"},
      {"a damaged loose file: the later files are taken away",
       [](ZipWriter& w) { add_many(add_many(w, 0, 100).add(bad_checksum("res/d1/s2/bad.lua", "x")), 100, 200); }, false,
       true, "Error extracting d1/s2/bad.lua: Invalid checksum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipWriter writer;
    c.build(writer);
    const fs::path out = dir_.path() / "out";
    const fs::path loose = dir_.path() / "loose";
    fs::remove_all(out);
    fs::remove_all(loose);
    // The test creates the loose folder beforehand, and only its contents are inspected
    // afterwards.
    fs::create_directories(loose);
    if (c.seeded) test::write_bytes(out / "seed.txt", "here before");
    const auto chosen = extract_zip_chosen(zip_path(writer), out, loose, choose);
    if (!c.error.empty()) {
      ASSERT_FALSE(chosen);
      EXPECT_EQ(chosen.error(), c.error);
      // What stays is what the files before the failure wrote.
      for (const auto& entry : fs::directory_iterator(loose)) {
        const std::string name = entry.path().filename().string();
        // Each loose name must be "m" followed by a number below 100. There are 100 members before
        // the damaged one, so the check rejects any loose file from a later member.
        ASSERT_TRUE(name.starts_with("m")) << name;
        EXPECT_LT(std::stoul(name.substr(1)), 100u) << name;
      }
      continue;
    }
    ASSERT_TRUE(chosen) << chosen.error();
    // The apart and apart_at lists run in parallel: entry i of apart names a member, and entry i
    // of apart_at is where that member was written.
    ASSERT_EQ(chosen->apart.size(), chosen->apart_at.size());
    std::map<std::string, fs::path> apart;
    for (std::size_t i = 0; i < chosen->apart.size(); ++i) {
      // Each loose file sits directly in the loose folder, not in a subfolder of it.
      EXPECT_EQ(chosen->apart_at[i].parent_path(), loose);
      apart[chosen->apart[i]] = chosen->apart_at[i];
    }
    std::map<std::string, std::string> by_path;
    for (const std::string& rel : chosen->written) {
      EXPECT_TRUE(rel.starts_with("d1/") || rel.starts_with("d2/")) << rel;
      const bool kept_apart = apart.contains(rel);
      EXPECT_EQ(kept_apart, c.apart && rel.starts_with("d1/")) << rel;
      // Each file is read from wherever it went, so the content checks below hold on both roads.
      by_path[rel] = test::read_text(kept_apart ? apart.at(rel) : out / rel);
    }
    // f24 is a d1 file (24 % 23 = 1, 24 % 4 = 0) and f2 is a d2 file. Together they check one file
    // from each road.
    EXPECT_EQ(by_path.at("d1/s0/f24.lua"), "file 24\n");
    EXPECT_EQ(by_path.at("d2/s2/f2.lua"), "file 2\n");
    // No folder is made for what went apart.
    EXPECT_EQ(fs::exists(out / "d1"), !c.apart);
    EXPECT_TRUE(fs::is_directory(out / "d2"));
  }
}

class WorkFolderTest : public ::testing::Test {
 protected:
  // The cache folder itself is not created here. Tests that need it create it, and the others
  // check that make_work_folder creates it with owner-only rights.
  WorkFolderTest() { env_.set("XDG_CACHE_HOME", parent().string()); }
  fs::path parent() const { return scratch_.path() / "cache"; }
  test::ScratchDir scratch_;
  test::ScopedEnv env_;
};

// Each work folder's path lies inside its own run folder under the cache. The run folder is named
// from a fixed prefix, the script name and a suffix that differs per call.
TEST_F(WorkFolderTest, EachRunGetsAFreshPrivateFolderRemovedAfterwards) {
  fs::path first_path;
  {
    auto first = make_work_folder("alien_apply");
    auto second = make_work_folder("alien_apply");
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    first_path = first->path();
    EXPECT_NE(first->path(), second->path());
    const fs::path folder = first->path().parent_path();
    EXPECT_EQ(folder.parent_path(), parent());
    EXPECT_TRUE(folder.filename().string().starts_with("kestravon_extract-alien_apply-")) << folder;
    // Both the cache folder and the run folder must end up with owner-only rights, mode 0700.
    EXPECT_EQ(fs::status(parent()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(first->path()));
    // Writing a file inside means that removal at the end of the scope must also remove a folder
    // that is not empty.
    test::write_bytes(first->path() / "sub", "x");
  }
  EXPECT_FALSE(fs::exists(first_path));
  // After both objects leave scope, their run folders are gone and the cache folder is left empty.
  EXPECT_TRUE(fs::is_empty(parent()));
}

TEST_F(WorkFolderTest, ALongScriptNameStillGetsAFolder) {
  // The 250-character script name still yields a folder whose name starts with the prefix and the
  // start of the script name.
  auto work = make_work_folder(std::string(250, 'n'));
  ASSERT_TRUE(work.has_value()) << work.error();
  EXPECT_TRUE(work->path().parent_path().filename().string().starts_with("kestravon_extract-nnnn"));
}

TEST_F(WorkFolderTest, ACacheFolderOthersCanWriteToIsRefused) {
  const std::string refusal = "Unsafe extraction folder (not a private folder of this user): " + parent().string();
  fs::create_directory(parent());
  // The cache folder is opened to everyone (mode 0777). The run must be refused, and nothing may
  // be created inside it.
  fs::permissions(parent(), fs::perms::all);
  auto open = make_work_folder("x");
  ASSERT_FALSE(open.has_value());
  EXPECT_EQ(open.error(), refusal);
  EXPECT_TRUE(fs::is_empty(parent()));

  // A link is followed: what counts is the folder it leads to.
  fs::remove(parent());
  fs::create_directory(scratch_.path() / "elsewhere");
  fs::create_directory_symlink(scratch_.path() / "elsewhere", parent());
  fs::permissions(scratch_.path() / "elsewhere", fs::perms::all);
  auto linked = make_work_folder("x");
  ASSERT_FALSE(linked.has_value());
  EXPECT_EQ(linked.error(), refusal);
  EXPECT_TRUE(fs::is_empty(scratch_.path() / "elsewhere"));
  fs::permissions(scratch_.path() / "elsewhere", fs::perms::owner_all);
  // Once the folder the link leads to is private again, the same linked path is accepted.
  EXPECT_TRUE(make_work_folder("x").has_value());
}

// The cache folder is only as safe as every folder on the way to it: one
// that another account owns or may write to lets it swap the cache folder.
TEST_F(WorkFolderTest, ACacheFolderBelowAFolderOthersCanChangeIsRefused) {
  // Giving a folder to another account needs chown, so the test runs only as root.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another account";
  const passwd* pw = ::getpwnam("nobody");
  // When no "nobody" account exists, a fixed fallback uid stands in as the other account.
  const uid_t other = pw != nullptr ? pw->pw_uid : 65534;
  const fs::path above = scratch_.path() / "shared";
  const fs::path cache = above / "cache";
  const struct {
    const char* name;
    uid_t owner;
    gid_t group;
    fs::perms mode;
    bool refused;
  } cases[] = {
      {"another account's folder above", other, 0, fs::perms(0755), true},
      {"a folder above open to another group", 0, 100, fs::perms(0775), true},
      {"a folder above open to the group root, which holds root alone", 0, 0, fs::perms(0775), false},
      {"a folder above open to all", 0, 0, fs::perms(0777), true},
      {"a shared folder above with the sticky bit", 0, 100, fs::perms(01777), false},
      {"a private folder above", 0, 0, fs::perms(0755), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(cache);
    fs::permissions(cache, fs::perms::owner_all);
    ASSERT_EQ(::chown(above.c_str(), c.owner, c.group), 0);
    fs::permissions(above, c.mode);
    // Each case is tried through the real path and through a link to the shared folder. The
    // refusal, and its message naming the given path, must hold either way.
    for (const fs::path& named : {cache, scratch_.path() / "alias" / "cache"}) {
      SCOPED_TRACE(named.string());
      // The alias is removed first, because creating a link over an existing one would fail.
      fs::remove(scratch_.path() / "alias");
      fs::create_directory_symlink(above, scratch_.path() / "alias");
      env_.set("XDG_CACHE_HOME", named.string());
      auto work = make_work_folder("x");
      EXPECT_EQ(!work.has_value(), c.refused);
      if (!work) {
        EXPECT_EQ(work.error(), "Unsafe extraction folder (not a private folder of this user): " + named.string());
      }
    }
    // Refused runs create nothing, and accepted runs remove their folder when the work object
    // leaves scope. Either way the cache stays empty.
    EXPECT_TRUE(fs::is_empty(cache));
    // Ownership is reset to root so that the next case, and the cleanup, start from the same
    // state.
    ASSERT_EQ(::chown(above.c_str(), 0, 0), 0);
  }
  // A link kept in a folder another account owns can be turned elsewhere.
  fs::create_directories(scratch_.path() / "theirs");
  fs::create_directory_symlink(cache, scratch_.path() / "theirs" / "cache");
  ASSERT_EQ(::chown((scratch_.path() / "theirs").c_str(), other, static_cast<gid_t>(-1)), 0);
  env_.set("XDG_CACHE_HOME", (scratch_.path() / "theirs" / "cache").string());
  // The cache folder the link leads to is private, but the link sits in a folder another account
  // owns, so the run is refused.
  EXPECT_FALSE(make_work_folder("x").has_value());
}

TEST_F(WorkFolderTest, TheCacheFolderComesFromTheEnvironment) {
  struct Case {
    const char* name;
    std::optional<std::string> cache, home;
    fs::path expected;
  };
  const fs::path database = test::password_database_home();
  // An absolute XDG_CACHE_HOME is used as it stands. A relative or empty one falls back to
  // HOME/.cache. When HOME is missing or relative, the home from the password database is used
  // instead.
  const std::vector<Case> cases = {
      {"cache folder set", "/srv/cache", "/home/u", "/srv/cache"},
      {"cache folder relative", "cache", "/home/u", "/home/u/.cache"},
      {"cache folder empty", "", "/home/u", "/home/u/.cache"},
      {"no cache folder", std::nullopt, "/home/u", "/home/u/.cache"},
      {"no HOME: the password database's home", std::nullopt, std::nullopt, database / ".cache"},
      {"relative HOME: the password database's home", std::nullopt, "home", database / ".cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnv env;
    env.set("XDG_CACHE_HOME", c.cache);
    env.set("HOME", c.home);
    // TMPDIR points into scratch, and no case expects it, so none of these settings falls back to
    // it.
    env.set("TMPDIR", scratch_.path().string());
    EXPECT_EQ(extract_temp_dir(), c.expected);
  }
}

}  // namespace
}  // namespace kestravon
