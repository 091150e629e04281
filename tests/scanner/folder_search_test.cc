// Listing every resource folder, and finding one script's folder by name.
#include "scanner/folder_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using test::make_tree;

// A chain of n nested plain folders "d1/d2/.../dn/".
std::string nested(int n) {
  std::string rel;
  for (int i = 1; i <= n; ++i) rel += "d" + std::to_string(i) + "/";
  return rel;
}

// Runs collect_resources from depth 0 and returns the found paths relative to the root, in the
// order they were collected.
std::vector<std::string> collected(const fs::path& resources) {
  std::vector<fs::path> found;
  collect_resources(resources, found, 0);
  std::vector<std::string> rel;
  for (const fs::path& p : found) rel.push_back(p.lexically_relative(resources).string());
  return rel;
}

TEST(CollectResources, FindsResourcesThroughCategoriesAndPlainFolders) {
  test::ScratchDir scratch;
  const fs::path r = scratch.path();
  // A resource is a folder holding either manifest name, and both bracketed categories and plain
  // folders are walked. top/inner is absent, so a found resource is not searched further. both is
  // listed once despite two manifests, and empty is not listed.
  make_tree(r, {"[a]/[b]/x/fxmanifest.lua", "plain/y/__resource.lua", "top/fxmanifest.lua", "top/inner/fxmanifest.lua",
                "both/fxmanifest.lua", "both/__resource.lua", "empty/"});
  std::vector<std::string> got = collected(r);
  // The result is sorted because the order of entries in a folder listing is not fixed.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"[a]/[b]/x", "both", "plain/y", "top"}));
}

TEST(CollectResources, PassesOverToolFoldersByExactName) {
  test::ScratchDir scratch;
  const fs::path r = scratch.path();
  // Only exact lowercase tool names and .hidden are skipped; Dist and Node_Modules differ in case,
  // so they are searched.
  make_tree(r, {"node_modules/a/fxmanifest.lua", ".git/b/fxmanifest.lua", "dist/fxmanifest.lua",
                "build/c/fxmanifest.lua", "cache/fxmanifest.lua", "__pycache__/d/fxmanifest.lua",
                ".hidden/fxmanifest.lua", "Dist/fxmanifest.lua", "Node_Modules/e/fxmanifest.lua"});
  std::vector<std::string> got = collected(r);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Dist", "Node_Modules/e"}));
}

TEST(CollectResources, StopsNineLevelsDown) {
  test::ScratchDir scratch;
  const fs::path r = scratch.path();
  test::write_file(r / "deep9", nested(8) + "res/fxmanifest.lua");   // res at level 9
  test::write_file(r / "deep10", nested(9) + "res/fxmanifest.lua");  // res at level 10
  std::vector<fs::path> found;
  collect_resources(r / "deep9", found, 0);
  EXPECT_EQ(found.size(), 1u);
  // found is cleared so the next call's result is checked on its own.
  found.clear();
  // Level 10 is one past the limit, so the resource there is not found.
  collect_resources(r / "deep10", found, 0);
  EXPECT_TRUE(found.empty());
  // A starting depth of 9 already uses the whole allowance, so nothing below deep9 is examined.
  collect_resources(r / "deep9", found, 9);
  EXPECT_TRUE(found.empty());
}

TEST(CollectResources, ListsDepthFirst) {
  test::ScratchDir scratch;
  const fs::path r = scratch.path();
  make_tree(r, {"[one]/a/fxmanifest.lua", "[one]/b/fxmanifest.lua", "[one]/c/fxmanifest.lua", "[two]/d/fxmanifest.lua",
                "[two]/e/fxmanifest.lua", "[two]/f/fxmanifest.lua"});
  std::vector<std::string> got = collected(r);
  ASSERT_EQ(got.size(), 6u);
  // Everything found in one category comes before anything of the next.
  const std::string first = got[0].substr(0, 5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i].substr(0, 5), first) << i;
  for (int i = 3; i < 6; ++i) EXPECT_NE(got[i].substr(0, 5), first) << i;
}

TEST(CollectResources, FollowsLinksToFolders) {
  test::ScratchDir scratch;
  make_tree(scratch.path(), {"elsewhere/[pack]/linked_res/fxmanifest.lua", "resources/"});
  // The category is reachable only through a directory link. The listed path keeps the link's
  // name, not the target's.
  fs::create_directory_symlink(scratch.path() / "elsewhere/[pack]", scratch.path() / "resources/[pack]");
  EXPECT_EQ(collected(scratch.path() / "resources"), (std::vector<std::string>{"[pack]/linked_res"}));
}

TEST(CollectResources, UnlistableFolderCountsAsEmpty) {
  test::ScratchDir scratch;
  std::vector<fs::path> found;
  // A missing root adds nothing and raises no error.
  collect_resources(scratch.path() / "missing", found, 0);
  EXPECT_TRUE(found.empty());
}

TEST(FindScriptFolders, AnswersTheFirstFolderWithTheExactName) {
  test::ScratchDir scratch;
  const fs::path r = scratch.path();
  make_tree(r, {"[esx]/esx_menu/fxmanifest.lua", "[esx]/other/fxmanifest.lua", "plainhit/", "other_res/fxmanifest.lua",
                "other_res/hidden_inside/", "dist/", "[cat]/"});
  struct Case {
    const char* wanted;
    std::optional<std::string> expected;
  };
  // The first folder named exactly as wanted is returned as a full path, whether or not it holds a
  // manifest.
  const Case cases[] = {
      {"esx_menu", "[esx]/esx_menu"},
      {"ESX_menu", std::nullopt},  // case-sensitive
      {"plainhit", "plainhit"},    // no manifest needed
      {"[cat]", "[cat]"},
      {"hidden_inside", std::nullopt},  // resource folders with other names are not entered
      {"dist", std::nullopt},           // skipped names are never found
      {"nothing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    std::optional<std::string> got = find_script_folders(r, c.wanted, 0);
    std::optional<std::string> expected;
    // Expected answers are joined onto the root so they match the full paths that are returned.
    if (c.expected) expected = (r / *c.expected).string();
    EXPECT_EQ(got, expected);
    // find_resource_folder must give the same answer as find_script_folders in every case.
    EXPECT_EQ(find_resource_folder(r, c.wanted, 0), expected);
  }
}

TEST(FindScriptFolders, OuterFolderWinsOverTheSameNameBelowIt) {
  test::ScratchDir scratch;
  make_tree(scratch.path(), {"old/esx_menu/esx_menu/fxmanifest.lua"});
  // The outer esx_menu is returned; the search does not look inside it for the deeper one.
  EXPECT_EQ(find_script_folders(scratch.path(), "esx_menu", 0), (scratch.path() / "old/esx_menu").string());
}

TEST(FindScriptFolders, FindsNineLevelsDownButNotTen) {
  test::ScratchDir scratch;
  const fs::path r = scratch.path();
  test::make_folder(r / "a", nested(8) + "target");
  test::make_folder(r / "b", nested(9) + "target");
  // target under eight nested folders is found, but under nine it is too deep.
  EXPECT_EQ(find_script_folders(r / "a", "target", 0), (r / "a" / nested(8) / "target").string());
  EXPECT_EQ(find_script_folders(r / "b", "target", 0), std::nullopt);
}

TEST(FindScriptFolders, FollowsLinksAndAnswersTheLinkPath) {
  test::ScratchDir scratch;
  make_tree(scratch.path(), {"elsewhere/real/", "resources/"});
  fs::create_directory_symlink(scratch.path() / "elsewhere/real", scratch.path() / "resources/myres");
  // The answer is the path through the link in resources, not the resolved target under elsewhere.
  EXPECT_EQ(find_script_folders(scratch.path() / "resources", "myres", 0),
            (scratch.path() / "resources/myres").string());
}

TEST(FindScriptFolders, ComparesNamesAsRepairedText) {
  test::ScratchDir scratch;
  // The folder name holds a byte that is not valid UTF-8. The search matches it against the wanted
  // name, where that byte is already replaced, and returns a path spelled with the wanted name.
  test::make_folder(scratch.path(),
                    "bad\xff"
                    "name");
  const std::string wanted =
      "bad\xEF\xBF\xBD"
      "name";
  EXPECT_EQ(find_script_folders(scratch.path(), wanted, 0), (scratch.path() / wanted).string());
}

// The one-walk search for many names answers, name by name, what each
// name's own search answers: outer folders first, links walked once, depth
// and skipped names alike.
TEST(FindScriptFoldersNamed, AnswersWhatEachNamesOwnSearchAnswers) {
  test::ScratchDir scratch;
  const fs::path r = scratch.path() / "resources";
  make_tree(r, {"[esx]/esx_menu/fxmanifest.lua", "[esx]/other/fxmanifest.lua", "plainhit/", "other_res/fxmanifest.lua",
                "other_res/hidden_inside/", "dist/", "[cat]/", "old/esx_menu/esx_menu/fxmanifest.lua",
                "old/[b]/twice/fxmanifest.lua", "[z]/twice/fxmanifest.lua", "[deep]/" + nested(8) + "target/",
                "[deeper]/" + nested(9) + "lost/"});
  // [linked] is a second route to [z], and [cat]/loop points back at the root, so the walk meets a
  // cycle it has to get out of. The link also puts twice under two categories.
  fs::create_directory_symlink(r / "[z]", r / "[linked]");
  fs::create_directory_symlink(r, r / "[cat]/loop");
  const std::vector<std::string> wanted = {"esx_menu", "ESX_menu", "plainhit", "[cat]",   "hidden_inside",
                                           "dist",     "nothing",  "twice",    "target",  "lost",
                                           "[linked]", "loop",     "other",    "esx_menu"};
  // The result maps each name that was located to its path; names not found are absent.
  const auto found = find_script_folders_named(r, wanted, 0);
  std::size_t hits = 0;
  for (const std::string& name : wanted) {
    SCOPED_TRACE(name);
    const std::optional<std::string> own = find_script_folders(r, name, 0);
    const auto it = found.find(name);
    // A name missing from the map must match a single-name search that found nothing.
    EXPECT_EQ(it == found.end() ? std::nullopt : std::optional<std::string>(it->second), own);
    if (own) ++hits;
  }
  // The repeated esx_menu is one map key, so the map counts distinct names.
  EXPECT_EQ(found.size(), 7u) << "names found, each once";
  EXPECT_EQ(hits, 8u) << "esx_menu is asked for twice";
  // An empty name list gives an empty map.
  EXPECT_TRUE(find_script_folders_named(r, {}, 0).empty());
}

}  // namespace
}  // namespace kestravon
