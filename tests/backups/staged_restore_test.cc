/*
 * Checks folders_overlap on a scratch tree. Two paths overlap when one equals or contains the
 * other by whole components, after following links and even when the deeper path does not exist
 * yet; each case is tried in both argument orders.
 */
#include "backups/staged_restore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

TEST(FoldersOverlap, ComparesWholeComponentsWithLinksResolved) {
  test::ScratchDir dir;
  const stdfs::path root = dir.path();
  stdfs::create_directories(root / "res" / "script");
  stdfs::create_directories(root / "res" / "script2");
  // alias points at res/script, so alias/backups resolves to a folder inside it.
  stdfs::create_directory_symlink(root / "res" / "script", root / "alias");
  struct Case {
    const char* name;
    stdfs::path a;
    stdfs::path b;
    bool overlap;
  } cases[] = {
      {"the same folder", root / "res/script", root / "res/script", true},
      {"with a trailing separator", root / "res/script/", root / "res/script", true},
      {"one inside the other", root / "res/script/backups", root / "res/script", true},
      {"one around the other", root / "res", root / "res/script", true},
      {"not there yet, inside", root / "res/script/new/deeper", root / "res/script", true},
      {"through a link", root / "alias/backups", root / "res/script", true},
      {"a sibling sharing a prefix", root / "res/script2", root / "res/script", false},
      {"a sibling", root / "backups", root / "res/script", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A shared character prefix, as with script2 and script, is not containment.
    EXPECT_EQ(folders_overlap(c.a, c.b), c.overlap);
    EXPECT_EQ(folders_overlap(c.b, c.a), c.overlap);
  }
}

}  // namespace
}  // namespace kestravon
