/*
 * Three updater path helpers are tested here. collect_zip_prefixes builds, from an archive
 * analysis and a slug, the ordered list of folder prefixes to cut. strip_zip_prefix cuts the first
 * of them that matches a member path. locate_script_folder finds an installed script's folder
 * under the server's resources folder by its exact name.
 */
#include "updater/update_paths.h"

#include <gtest/gtest.h>

#include "updater/update_fixture.h"

namespace kestravon {
namespace {

using Prefixes = std::vector<std::string>;

// The slug comes first and then the resource folders, each with a trailing slash and each only
// once. The root folder is added last, and only when it equals the detected script name.
TEST(CollectZipPrefixes, SlugThenResourceFoldersThenMatchingRootEachOnce) {
  struct Case {
    const char* name;
    std::string slug;
    Prefixes resource_folders;
    std::optional<std::string> root;
    std::optional<std::string> detected;
    Prefixes expected;
  };
  // In the duplicates case, "b" is the slug, so the listed b and the second a are dropped. The
  // empty slug adds nothing, yet an empty root equal to an empty detected name still adds "/".
  const Case cases[] = {
      {"slug only", "myscript", {}, std::nullopt, std::nullopt, {"myscript/"}},
      {"empty slug", "", {}, std::nullopt, std::nullopt, {}},
      {"folders after slug, duplicates dropped",
       "b",
       {"a", "b", "c", "a"},
       std::nullopt,
       std::nullopt,
       {"b/", "a/", "c/"}},
      {"root equal to detected", "s", {}, "pack", "pack", {"s/", "pack/"}},
      {"root not detected", "s", {}, "pack", "other", {"s/"}},
      {"root without detection", "s", {}, "pack", std::nullopt, {"s/"}},
      {"root already listed", "s", {"pack"}, "pack", "pack", {"s/", "pack/"}},
      {"empty root equal to empty detection", "", {}, "", "", {"/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipAnalysis analysis;
    analysis.resource_folders = c.resource_folders;
    analysis.root_folder = c.root;
    analysis.detected_script = c.detected;
    EXPECT_EQ(collect_zip_prefixes(analysis, c.slug), c.expected);
  }
}

// Prefixes are tried in list order, not by length, and matching is case-sensitive. A name equal to
// a prefix without its slash is left alone.
TEST(StripZipPrefix, FirstMatchingPrefixInListOrderIsCut) {
  struct Case {
    const char* path;
    Prefixes prefixes;
    const char* expected;
  };
  // For a/b/c.lua with the list b/, a/, a/b/, the entry b/ does not match and a/ does, so the
  // result is b/c.lua even though a/b/ is longer.
  const Case cases[] = {
      {"myscript/config.lua", {"myscript/"}, "config.lua"},
      {"myscript", {"myscript/"}, "myscript"},
      {"myscript/", {"myscript/"}, ""},
      {"MyScript/config.lua", {"myscript/"}, "MyScript/config.lua"},
      {"a/b/c.lua", {"b/", "a/", "a/b/"}, "b/c.lua"},
      {"a/b/c.lua", {"a/b/", "a/"}, "c.lua"},
      {"client/main.lua", {}, "client/main.lua"},
      {"a/b/c.lua", {"x/", "a/", "a/b/"}, "b/c.lua"},
      {"a/b/c.lua", {"a/b/c/", "a/b/", "a/"}, "c.lua"},
      {"/x.lua", {"a/", "/"}, "x.lua"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(strip_zip_prefix(c.path, c.prefixes), c.expected);
  }
}

// esx_menu is found below the category folder [esx], and the answer is the full path of its
// folder.
TEST(LocateScriptFolder, FindsTheFolderByExactNameBelowCategories) {
  test::ScratchServer env;
  test::put(env.resources() / "[esx]" / "esx_menu" / "fxmanifest.lua", "");
  test::put(env.resources() / "other" / "fxmanifest.lua", "");

  auto found = locate_script_folder(env.server().string(), "esx_menu");
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(*found, (env.resources() / "[esx]" / "esx_menu").string());
}

TEST(LocateScriptFolder, NamesThatAreNoInstalledFolderAreNotFound) {
  test::ScratchServer env;
  test::put(env.resources() / "[esx]" / "esx_menu" / "fxmanifest.lua", "");
  // Matching is exact and case-sensitive. Empty names, slugs holding a slash and dot names are
  // refused with the same not-found text, and none of them resolve to another folder.
  for (const std::string slug : {"", "ESX_menu", "[esx]/esx_menu", "esx_menu/", "..", ".", "../resources"}) {
    SCOPED_TRACE(slug);
    auto found = locate_script_folder(env.server().string(), slug);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error(), "Script '" + slug + "' not found in server resources directory");
  }
}

// A server folder that does not exist fails before any search, with the resolution message.
TEST(LocateScriptFolder, UnresolvableServerFolderAnswersTheResolutionMessage) {
  test::ScratchServer env;
  auto found = locate_script_folder((env.root() / "nowhere").string(), "x");
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), "Directory does not exist");
}

}  // namespace
}  // namespace kestravon
