// Turning the folder the user chose into the server's resources folder.
#include "scanner/resources_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/file_tree.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using test::make_tree;

// The exact text given when no rule finds a resources folder; it is compared whole, so it must
// change with the message.
const std::string kNoResources =
    "No FiveM resources detected. Select your server's 'resources' folder directly, or the parent folder that "
    "contains it (e.g. C:\\txData\\MyServer\\resources).";

// When fails is false, expected is joined to the scratch folder before comparing.
struct ResolveCase {
  const char* name;
  std::function<void(const fs::path&)> build;  // builds the tree under the scratch folder
  std::string chosen;                          // relative to the scratch folder
  std::string expected;                        // relative answer, or the failure text when failing
  bool fails = false;
};

// The rows fix the order of rules: the chosen folder is taken when a subfolder is a category,
// named in brackets with at least two characters, or holds either manifest; then its resources
// subfolder if that qualifies; then server-data/resources, even when empty; then the chosen folder
// if named resources in any case. A folder with only its own manifest, or a file named like a
// category, fails.
TEST(ResolveResourcesDir, DecidesByTheFirstTestThatHolds) {
  const ResolveCase cases[] = {
      {"category folder inside the chosen folder", [](const fs::path& r) { make_tree(r, {"srv/[standalone]/"}); },
       "srv", "srv"},
      {"subfolder with a manifest", [](const fs::path& r) { make_tree(r, {"srv/res/fxmanifest.lua"}); }, "srv", "srv"},
      {"subfolder with the older manifest", [](const fs::path& r) { make_tree(r, {"srv/res/__resource.lua"}); }, "srv",
       "srv"},
      {"base folder with a resources subfolder",
       [](const fs::path& r) { make_tree(r, {"base/resources/[qb]/qb-core/fxmanifest.lua"}); }, "base",
       "base/resources"},
      {"empty server-data resources is not examined",
       [](const fs::path& r) { make_tree(r, {"base/server-data/resources/"}); }, "base", "base/server-data/resources"},
      {"resources subfolder that does not look like one falls through to server-data",
       [](const fs::path& r) {
         make_tree(r, {"base/resources/readme.txt", "base/server-data/resources/"});
       },
       "base", "base/server-data/resources"},
      {"empty folder named Resources is taken by its name", [](const fs::path& r) { make_tree(r, {"Resources/"}); },
       "Resources", "Resources"},
      {"trailing separator does not hide the name", [](const fs::path& r) { make_tree(r, {"RESOURCES/"}); },
       "RESOURCES/", "RESOURCES/"},
      {"empty folder with another name", [](const fs::path& r) { make_tree(r, {"other/"}); }, "other", kNoResources,
       true},
      {"a resource folder does not qualify by its own manifest",
       [](const fs::path& r) {
         make_tree(r, {"myres/fxmanifest.lua", "myres/client/main.lua"});
       },
       "myres", kNoResources, true},
      {"a one-character bracket name is no category", [](const fs::path& r) { make_tree(r, {"srv/[/"}); }, "srv",
       kNoResources, true},
      {"two brackets make a category", [](const fs::path& r) { make_tree(r, {"srv/[]/"}); }, "srv", "srv"},
      {"a file named like a category does not count", [](const fs::path& r) { make_tree(r, {"srv/[esx]"}); }, "srv",
       kNoResources, true},
      {"missing path", [](const fs::path&) {}, "nowhere", "Directory does not exist", true},
      {"a NUL byte does not cut the path short", [](const fs::path& r) { make_tree(r, {"srv/[esx]/"}); },
       std::string("srv\0/x", 6), "Directory does not exist", true},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scratch folder per row keeps the trees apart.
    test::ScratchDir scratch;
    c.build(scratch.path());
    // Appending the chosen text keeps the NUL row's embedded zero byte, so that row fails as
    // missing instead of resolving to srv.
    const std::string chosen = (scratch.path() / c.chosen).string();
    std::expected<std::string, std::string> got = resolve_resources_dir(chosen);
    if (c.fails) {
      // The message is built only when the assertion fails, that is when a value exists, so
      // dereferencing got there is valid.
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error(), c.expected);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, (scratch.path() / c.expected).string());
    }
  }
}

// Empty text is reported as missing, not as the current folder.
TEST(ResolveResourcesDir, EmptyPathDoesNotExist) {
  EXPECT_EQ(resolve_resources_dir("").error(), "Directory does not exist");
}

// The chosen text comes back as given: the /./ and the trailing slash remain.
TEST(ResolveResourcesDir, AnswersTheChosenTextUnchanged) {
  test::ScratchDir scratch;
  make_tree(scratch.path(), {"srv/[esx]/"});
  const std::string chosen = scratch.path().string() + "/./srv/";
  EXPECT_EQ(resolve_resources_dir(chosen).value(), chosen);
}

// A linked subfolder holding a manifest counts, and a missing folder gives false rather than an
// error.
TEST(LooksLikeResourcesDir, FollowsLinksToFolders) {
  test::ScratchDir scratch;
  make_tree(scratch.path(), {"elsewhere/res/fxmanifest.lua", "srv/"});
  fs::create_directory_symlink(scratch.path() / "elsewhere/res", scratch.path() / "srv/linked");
  EXPECT_TRUE(looks_like_resources_dir(scratch.path() / "srv"));
  EXPECT_FALSE(looks_like_resources_dir(scratch.path() / "missing"));
}

// The manifest's name is not enough; its target must exist.
TEST(LooksLikeResourcesDir, ManifestThatIsADanglingLinkIsAbsent) {
  test::ScratchDir scratch;
  make_tree(scratch.path(), {"srv/res/"});
  fs::create_symlink(scratch.path() / "gone.lua", scratch.path() / "srv/res/fxmanifest.lua");
  EXPECT_FALSE(looks_like_resources_dir(scratch.path() / "srv"));
}

}  // namespace
}  // namespace kestravon
