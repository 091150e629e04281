/*
 * Tests place_selected, which moves selected paths from an extraction work folder into resource
 * folders below a category folder, by building a scratch tree for each case and snapshotting it
 * afterwards. The fixture's run() lays out the work folder, the category folder, an outside folder
 * and any folder links to it, fills PlacementTargets from the case, and records the tally plus
 * before and after snapshots. Most cases run twice, once allowing whole-folder moves and once not,
 * and the two results must agree in every count, error and entry. Other tests cover a work folder
 * on another volume, and many files placed at once, where the selection's order and open
 * descriptors are checked.
 */
#include "backups/alien_placement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/file_tree.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;
using Files = std::map<std::string, std::string>;  // "/"-separated path -> content; "x/" is a folder
using Strings = std::vector<std::string>;

// Creates root, then each entry in the map's sorted key order: a key ending in "/" becomes an
// empty folder, any other key a file with its content.
void build(const stdfs::path& root, const Files& files) {
  stdfs::create_directories(root);
  for (const auto& [rel, content] : files) {
    if (rel.ends_with('/')) {
      test::make_folder(root, rel);
    } else {
      test::write_file(root, rel, content);
    }
  }
}

// Every entry below folder with its kind, mode and content or link target, links never followed.
Files snapshot(const stdfs::path& folder) {
  Files out;
  // The iterator does not follow folder links by default, so a link shows up as one entry and the
  // outside folder's contents are never listed through it.
  for (auto it = stdfs::recursive_directory_iterator(folder); it != stdfs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(folder).generic_string();
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    // Keeps only the permission, setuid, setgid and sticky bits, since the kind prefix already
    // names the type: a regular file with mode 0100644 gives 420, as the expectations below show.
    const std::string mode = std::to_string(st.st_mode & 07777);
    if (it->is_symlink()) {
      // The link's stored target is recorded, not resolved; links are made relative, so the same
      // case under the "whole" and "one_by_one" roots gives equal snapshots.
      out[rel] = "link " + stdfs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "folder " + mode;
    } else {
      out[rel] = "file " + mode + " " + test::read_text(it->path());
    }
  }
  return out;
}

// One placement scenario, run through AlienPlacement::run; the last field is checked only against
// the whole-folder run.
struct Case {
  const char* name;
  Files work;                                              // what the extraction left
  Files server;                                            // below the category folder, before
  Strings links;                                           // links below the category folder to a folder outside
  std::vector<std::pair<std::string, std::string>> found;  // resource name -> its folder below the category
  // When true, the first found resource is the wanted one and no parent for new folders is given.
  bool single;
  // Work-relative paths in the order they are handed over; they may repeat, name a folder, or name
  // nothing that exists.
  Strings selected;
  // Path to text handed over as merged content for that path.
  Files merged;
  std::size_t whole_folders;  // moved in one step
};

// Seven files below three top folders, client, server and html, plus the manifest at the top.
const Files kArchive = {{"fxmanifest.lua", "fx new"}, {"client/a.lua", "a"},      {"client/b.lua", "b"},
                        {"server/s.lua", "s"},        {"server/deep/c.lua", "c"}, {"server/deep/d.lua", "d"},
                        {"html/img/x.png", "png"}};
const Strings kAll = {"fxmanifest.lua",    "client/a.lua",      "client/b.lua",  "server/s.lua",
                      "server/deep/c.lua", "server/deep/d.lua", "html/img/x.png"};
// A single resource myres whose folder below the category is also myres.
const std::vector<std::pair<std::string, std::string>> kMyres = {{"myres", "myres"}};
// The installed copy holds only the manifest, so none of the archive's folders exist at the
// destination yet.
const Files kInstalled = {{"myres/fxmanifest.lua", "fx old"}};

Files with_entries(Files all, const Files& more) {
  all.insert(more.begin(), more.end());
  return all;
}
// Drops every occurrence of gone, not just the first.
Strings without(Strings all, const std::string& gone) {
  std::erase(all, gone);
  return all;
}
Strings with(Strings all, const std::vector<std::string>& more) {
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

class AlienPlacement : public ::testing::Test {
 protected:
  // outside_changed is set from comparing the outside folder's snapshots before and after the
  // placement.
  struct Run {
    PlacementTally tally;
    Files server;
    bool outside_changed = true;
  };

  Run run(const Case& c, bool whole_folders, const std::optional<stdfs::path>& work_at = std::nullopt) {
    // Each mode gets its own root, so both runs of a case start from identical trees.
    const stdfs::path root = scratch_.path() / (whole_folders ? "whole" : "one_by_one");
    // Roots are reused from case to case, so the previous case's tree is cleared first.
    stdfs::remove_all(root);
    const stdfs::path category = root / "resources" / "[cat]";
    const stdfs::path work = work_at.value_or(root / "work");
    build(work, c.work);
    build(category, c.server);
    build(root / "outside", {{"keep.txt", "outside"}});
    // Each link target is made relative to the link's parent: a link at myres/client sits in
    // resources/[cat]/myres and points to ../../../outside.
    for (const std::string& at : c.links)
      stdfs::create_directory_symlink(stdfs::relative(root / "outside", (category / at).parent_path()), category / at);
    const Files outside_before = snapshot(root / "outside");
    PlacementTargets targets;
    targets.single = c.single;
    targets.wanted = c.single ? c.found.front().first : "";
    // Found folders are given as absolute paths below the category.
    for (const auto& [name, rel] : c.found) targets.folders.add(name, (category / rel).string());
    // Only multi mode gets a parent folder, where resources not found, such as "b" in the
    // multi-mode case, get new folders.
    if (!c.single) targets.new_folder_parent = category;
    Run out;
    out.tally = place_selected(targets, work, c.selected, c.merged, whole_folders);
    out.server = snapshot(category);
    out.outside_changed = snapshot(root / "outside") != outside_before;
    return out;
  }

  test::ScratchDir scratch_;
};

TEST_F(AlienPlacement, MovedFoldersHoldTheArchiveFilesAndNoMore) {
  const Run run_ = run({"all", kArchive, kInstalled, {}, kMyres, true, kAll, {}, 3}, true);
  EXPECT_EQ(run_.tally.applied, kAll.size());
  EXPECT_EQ(run_.tally.whole_folders, 3u);
  Files files;
  for (const auto& [rel, entry] : run_.server) {
    // The second space ends the mode, so "file 420 a" leaves "a".
    if (entry.starts_with("file ")) files[rel] = entry.substr(entry.find(' ', 5) + 1);
  }
  Files expected;
  for (const auto& [rel, content] : kArchive) expected["myres/" + rel] = content;
  EXPECT_EQ(files, expected);
  // The six folders are myres, client, server, server/deep, html and html/img; the old manifest is
  // replaced, so the files number exactly the archive's seven.
  EXPECT_EQ(run_.server.size(), expected.size() + 6);  // myres and five folders below it
}

// A work folder on another volume cannot be renamed into place: its files are copied.
TEST_F(AlienPlacement, AcrossVolumesEveryFileIsCopied) {
  // mkdtemp fills the six X characters in place, which is why the string is passed through data().
  std::string other = "/dev/shm/kestravon_placement_XXXXXX";
  struct stat shm {
  }, here{};
  // Differing st_dev values are what show /dev/shm to be another volume; without that, or without
  // a temp folder there, the test skips.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(scratch_.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
      ::mkdtemp(other.data()) == nullptr) {
    GTEST_SKIP() << "no second volume at /dev/shm";
  }
  const Case all = {"all", kArchive, kInstalled, {}, kMyres, true, kAll, {}, 0};
  const Run across = run(all, true, stdfs::path(other) / "work");
  // The temporary folder is removed before the reference run, which uses the scratch folder only.
  stdfs::remove_all(other);
  const Run one_by_one = run(all, false);
  EXPECT_EQ(across.tally.whole_folders, 0u);
  EXPECT_EQ(across.tally.applied, kAll.size());
  EXPECT_TRUE(across.tally.errors.empty());
  EXPECT_EQ(across.server, one_by_one.server);
}

// Moving a folder whole must end exactly as moving its files one by one:
// the same counts, errors, files, folders and modes, and nothing outside.
TEST_F(AlienPlacement, WholeFoldersEndAsOneByOneMoves) {
  // In the first case the three folders moved whole are client, server and html, the top folders
  // that do not yet exist below myres.
  const Case cases[] = {
      {"every file selected: each new top folder goes whole", kArchive, kInstalled, {}, kMyres, true, kAll, {}, 3},
      {"a file not selected keeps its folder, not the folder below",
       kArchive,
       kInstalled,
       {},
       kMyres,
       true,
       without(kAll, "server/s.lua"),
       {},
       3},
      {"a file selected twice", kArchive, kInstalled, {}, kMyres, true, with(kAll, {"client/a.lua"}), {}, 2},
      {"a merged text inside", kArchive, kInstalled, {}, kMyres, true, kAll, {{"client/b.lua", "merged b"}}, 2},
      {"a merged text beside the folder's files, not in the archive",
       kArchive,
       kInstalled,
       {},
       kMyres,
       true,
       with(kAll, {"client/new.lua"}),
       {{"client/new.lua", "merged new"}},
       2},
      {"a destination folder that exists takes the files beside its own",
       kArchive,
       {{"myres/fxmanifest.lua", "fx old"}, {"myres/client/old.lua", "old"}, {"myres/server/", ""}},
       {},
       kMyres,
       true,
       kAll,
       {},
       2},
      {"a linked folder in the way is refused file by file",
       kArchive,
       kInstalled,
       {"myres/client"},
       kMyres,
       true,
       kAll,
       {},
       2},
      {"an empty folder in the work folder never comes along",
       with_entries(kArchive, {{"server/empty/", ""}}),
       kInstalled,
       {},
       kMyres,
       true,
       kAll,
       {},
       3},
      {"a selected folder fails, and its folder stays in place",
       kArchive,
       kInstalled,
       {},
       kMyres,
       true,
       with(kAll, {"server/deep"}),
       {},
       2},
      {"a path read below the detected name",
       {{"myres/client/a.lua", "inner a"}, {"client/b.lua", "b"}},
       kInstalled,
       {},
       kMyres,
       true,
       {"client/a.lua", "client/b.lua"},
       {},
       0},
      {"a path under the folder with nothing to read",
       kArchive,
       kInstalled,
       {},
       kMyres,
       true,
       with(kAll, {"client/missing.lua"}),
       {},
       3},
      {"multi mode: into a found folder and a new one",
       {{"a/fxmanifest.lua", "fx a"}, {"a/cl/x.lua", "x"}, {"b/fxmanifest.lua", "fx b"}, {"b/cfg/y.lua", "y"}},
       {{"a/fxmanifest.lua", "fx old"}},
       {},
       {{"a", "a"}},
       false,
       {"a/fxmanifest.lua", "a/cl/x.lua", "b/fxmanifest.lua", "b/cfg/y.lua"},
       {},
       2},
      {"multi mode: found folders inside one another write the same file",
       {{"c/a/w/q1.lua", "c q1"}, {"a/w/q1.lua", "a q1"}, {"a/w/q2.lua", "a q2"}, {"c/a/w/q2.lua", "c q2"}},
       {{"c/a/fxmanifest.lua", "fx"}},
       {},
       {{"c", "c"}, {"a", "c/a"}},
       false,
       {"a/w/q1.lua", "c/a/w/q2.lua", "a/w/q2.lua", "c/a/w/q1.lua"},
       {},
       0},
  };
  // Whole-folder and one-by-one runs of the same case must leave identical tallies and trees, and
  // neither may touch the outside folder.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Run whole = run(c, true);
    const Run one_by_one = run(c, false);
    EXPECT_EQ(whole.tally.whole_folders, c.whole_folders);
    // Without whole-folder moves the count of folders moved in one step stays zero.
    EXPECT_EQ(one_by_one.tally.whole_folders, 0u);
    EXPECT_EQ(whole.tally.applied, one_by_one.tally.applied);
    EXPECT_EQ(whole.tally.merged, one_by_one.tally.merged);
    EXPECT_EQ(whole.tally.skipped, one_by_one.tally.skipped);
    EXPECT_EQ(whole.tally.failed, one_by_one.tally.failed);
    EXPECT_EQ(whole.tally.errors, one_by_one.tally.errors);
    EXPECT_EQ(whole.server, one_by_one.server);
    EXPECT_FALSE(whole.outside_changed);
    EXPECT_FALSE(one_by_one.outside_changed);
  }
}

// The iterator holds a descriptor of its own while counting, which adds the same one to both
// counts being compared.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Files are moved side by side; what the order of the selection decides must
// come out as it would one path after the other.
TEST_F(AlienPlacement, FilesPlacedSideBySideEndAsInTheSelectionsOrder) {
  Files work, server;
  Strings many;
  // Forty resources of five files each, split by f % 2 into d0 and d1, give 200 paths; every one
  // has an old copy on the server, so each placement replaces a file.
  for (int r = 0; r < 40; ++r) {
    const std::string res = "r" + std::to_string(r);
    server[res + "/fxmanifest.lua"] = "fx old";
    for (int f = 0; f < 5; ++f) {
      // With r = 7 and f = 3 this gives r7/d1/f3.lua.
      const std::string rel = res + "/d" + std::to_string(f % 2) + "/f" + std::to_string(f) + ".lua";
      work[rel] = "new " + rel;
      server[rel] = "old " + rel;
      many.push_back(rel);
    }
  }
  std::vector<std::pair<std::string, std::string>> found;
  // Each resource is found in a folder of its own name, and single is false in every case below,
  // so this is multi mode.
  for (int r = 0; r < 40; ++r) found.emplace_back("r" + std::to_string(r), "r" + std::to_string(r));
  struct Expect {
    std::uint32_t applied, merged, failed;
    Strings errors;
    Files files;  // entries of the server to check, as snapshot() shows them
  };
  // Selecting r3/d0/f0.lua once more adds one to applied, 201, and the file must end with the new
  // content.
  const std::pair<Case, Expect> cases[] = {
      {{"many files, each once", work, server, {}, found, false, many, {}, 0},
       {200,
        0,
        0,
        {},
        {{"r7/d1/f3.lua", "file 420 new r7/d1/f3.lua"}, {"r39/d0/f4.lua", "file 420 new r39/d0/f4.lua"}}}},
      {{"a path twice among many: copied first, moved last",
        work,
        server,
        {},
        found,
        false,
        with(many, {"r3/d0/f0.lua"}),
        {},
        0},
       {201, 0, 0, {}, {{"r3/d0/f0.lua", "file 420 new r3/d0/f0.lua"}}}},
      // Written first, the merged text takes the name the later path needs
      // as a folder; made first, the folder would refuse the text instead.
      {{"a merged text where a later path needs a folder",
        with_entries(work, {{"r1/new/inner.lua", "inner"}}),
        server,
        {},
        found,
        false,
        {"r1/d1/f1.lua", "r1/new", "r1/new/inner.lua"},
        {{"r1/new", "merged"}},
        0},
       {1, 1, 1, {"r1/new/inner.lua: Not a directory"}, {{"r1/new", "file 420 merged"}}}},
  };
  for (const auto& [c, expect] : cases) {
    SCOPED_TRACE(c.name);
    // The files replaced are held only while the placement runs.
    const std::size_t open_before = open_descriptors();
    const Run placed = run(c, true);
    EXPECT_EQ(open_descriptors(), open_before);
    EXPECT_EQ(placed.tally.applied, expect.applied);
    EXPECT_EQ(placed.tally.merged, expect.merged);
    EXPECT_EQ(placed.tally.failed, expect.failed);
    EXPECT_EQ(placed.tally.errors, expect.errors);
    // at() throws when the entry is absent, so a missing path fails the test instead of comparing
    // against an empty string.
    for (const auto& [rel, entry] : expect.files) EXPECT_EQ(placed.server.at(rel), entry) << rel;
    EXPECT_FALSE(placed.outside_changed);
  }
}

}  // namespace
}  // namespace kestravon
