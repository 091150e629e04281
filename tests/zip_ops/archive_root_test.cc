/*
 * Tests archive_root_folder, which finds the single top-level folder that wraps an archive's
 * files. Also tests reread_resource_folders, which reopens the archive at a path and lists its
 * resource folders. The first test builds each archive from a list of member names and gives every
 * file the same content. The second test writes one archive, opens it, changes the file on disk,
 * then rereads it. It checks either the folders of the file as it is now or the exact error
 * message.
 */
#include "zip_ops/archive_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

// The cases show several rules. Folder entries alone claim nothing, and loose top-level files do
// not block a wrapper. A top-level fxmanifest.lua or __resource.lua, in any letter case, means
// there is no root. With several top folders, a root is chosen only when exactly one of them holds
// a manifest directly.
TEST(ArchiveRootFolderTest, TheOneFolderThatWrapsEveryFile) {
  struct Case {
    const char* name;
    std::vector<std::string> members;  // a name ending with "/" is a folder member
    std::optional<std::string> root;
  } cases[] = {
      {"empty", {}, std::nullopt},
      {"only files at the top", {"a.lua", "b.lua"}, std::nullopt},
      {"single wrapper", {"myres/fxmanifest.lua", "myres/client/main.lua"}, "myres"},
      {"single wrapper with folder entries", {"myres/", "myres/client/", "myres/client/main.lua"}, "myres"},
      {"folder entry of another folder first", {"docs/", "myres/a.lua"}, "myres"},
      {"README before the wrapper", {"README.md", "myres/fxmanifest.lua", "myres/a.lua"}, "myres"},
      {"README after the wrapper", {"myres/fxmanifest.lua", "myres/a.lua", "README.md"}, "myres"},
      {"two resources side by side", {"res_a/fxmanifest.lua", "res_b/fxmanifest.lua"}, std::nullopt},
      {"two resources in one category", {"[esx]/res_a/fxmanifest.lua", "[esx]/res_b/fxmanifest.lua"}, "[esx]"},
      {"two categories side by side", {"[esx]/res_a/fxmanifest.lua", "[qb]/res_b/fxmanifest.lua"}, std::nullopt},
      {"manifest at the top with one subfolder", {"fxmanifest.lua", "client/main.lua"}, std::nullopt},
      {"manifest at the top after the subfolder", {"client/main.lua", "FXMANIFEST.LUA"}, std::nullopt},
      {"old resource manifest at the top", {"__resource.lua", "client/main.lua"}, std::nullopt},
      {"a file only named like a manifest at the top", {"old_fxmanifest.lua", "client/main.lua"}, "client"},
      {"docs beside the one resource", {"docs/guide.md", "myres/fxmanifest.lua", "myres/a.lua"}, "myres"},
      {"docs beside a folder without a manifest", {"docs/guide.md", "myres/a.lua"}, std::nullopt},
      {"docs beside two resources", {"docs/a.md", "res_a/fxmanifest.lua", "res_b/fxmanifest.lua"}, std::nullopt},
      {"docs beside a resource in a category", {"docs/a.md", "[esx]/myres/fxmanifest.lua"}, std::nullopt},
      {"docs beside a resource nested in another folder", {"docs/a.md", "pack/myres/fxmanifest.lua"}, std::nullopt},
      {"leading slash", {"/a/x.lua", "/b/y.lua"}, ""},
      {"backslashes", {"win\\a.lua", "win\\b\\c.lua"}, "win"},
  };
  // One scratch folder for all cases; each case rewrites a.zip before opening it.
  test::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ZipWriter writer;
    for (const std::string& m : c.members) {
      // A trailing slash makes a folder member, and every other name becomes a small file.
      if (m.ends_with("/"))
        writer.add_folder(m);
      else
        writer.add_file(m, "-- x\n");
    }
    const auto path = dir.path() / "a.zip";
    writer.write(path);
    auto archive = zip::open_zip(path);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive_root_folder(*archive), c.root);
  }
}

// The folders reported come from the file at the path when reread_resource_folders runs, not from
// the archive opened earlier. The names are the folders holding the manifest, so "pack/one" gives
// "one".
TEST(RereadResourceFoldersTest, ReadsWhatIsAtThePathNow) {
  test::ScratchDir dir;
  const auto path = dir.path() / "a.zip";
  // Both archives are built in memory, so each case can write them to the path at the moment it
  // needs them.
  const std::string first_bytes = test::ZipWriter().add_file("pack/one/fxmanifest.lua", "fx").bytes();
  const std::string other_bytes =
      test::ZipWriter().add_file("pack/two/fxmanifest.lua", "fx").add_file("pack/three/fxmanifest.lua", "x").bytes();
  // The file at the path between the two readings.
  struct Case {
    const char* name;
    // Runs after the first archive is opened and before the second reading.
    std::function<void()> change;
    std::vector<std::string> folders;
    // An empty string means the reread must succeed.
    std::string failure;
  } cases[] = {
      {"unchanged", [] {}, {"one"}, ""},
      {"replaced by another file",
       [&] {
         // Written under another name and then renamed over the path, so the path gets a new file
         // while the first archive stays open.
         test::write_bytes(dir.path() / "new.zip", other_bytes);
         std::filesystem::rename(dir.path() / "new.zip", path);
       },
       {"two", "three"},
       ""},
      {"rewritten in place", [&] { test::write_bytes(path, other_bytes); }, {"two", "three"}, ""},
      {"removed",
       [&] { std::filesystem::remove(path); },
       {},
       "Cannot reopen ZIP for resource detection: No such file or directory"},
      {"no longer an archive",
       [&] { test::write_bytes(path, "plain text"); },
       {},
       "Invalid ZIP: invalid Zip archive: Could not find central directory end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first bytes are restored for every case, because earlier cases removed the file or
    // overwrote it.
    test::write_bytes(path, first_bytes);
    auto first = zip::open_zip(path);
    ASSERT_TRUE(first);
    c.change();
    auto folders = reread_resource_folders(path, *first);
    // On failure the message must match exactly, including the text passed through from the
    // archive reader.
    if (c.failure.empty()) {
      ASSERT_TRUE(folders) << folders.error();
      EXPECT_EQ(*folders, c.folders);
    } else {
      ASSERT_FALSE(folders);
      EXPECT_EQ(folders.error(), c.failure);
    }
  }
}

}  // namespace
}  // namespace kestravon
