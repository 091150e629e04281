/*
 * Runs the same checks against exchange_folders and swap_by_renames: after a swap, each folder
 * holds the other's whole tree and nothing is left beside them. Swapping with a missing folder
 * returns an error and leaves both trees where they were.
 */
#include "platform/fs/folder_exchange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/file_tree.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

TEST(FolderExchange, SwapsTwoTreesWholeEitherWay) {
  struct Case {
    const char* name;
    std::function<std::error_code(const stdfs::path&, const stdfs::path&)> swap;
  } cases[] = {
      {"exchange", [](const stdfs::path& a, const stdfs::path& b) { return fs::exchange_folders(a, b); }},
      {"renames", [](const stdfs::path& a, const stdfs::path& b) { return fs::swap_by_renames(a, b); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    const stdfs::path a = dir.path() / "a";
    const stdfs::path b = dir.path() / ".b";
    test::write_file(a, "old.lua", "old");
    test::write_file(b, "sub/new.lua", "new");
    ASSERT_FALSE(c.swap(a, b));
    EXPECT_EQ(test::read_text(a / "sub/new.lua"), "new");
    EXPECT_FALSE(stdfs::exists(a / "old.lua"));
    EXPECT_EQ(test::read_text(b / "old.lua"), "old");
    // Nothing else is left beside them.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator()), 2);

    // A missing side is an error, and nothing moves.
    EXPECT_TRUE(c.swap(a, dir.path() / "absent"));
    EXPECT_EQ(test::read_text(a / "sub/new.lua"), "new");
    EXPECT_EQ(test::read_text(b / "old.lua"), "old");
  }
}

}  // namespace
}  // namespace kestravon
