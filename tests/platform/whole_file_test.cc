// Replacing a file with a copy in one step: the target is old or new, never
// cut, whatever fails on the way.
#include "platform/fs/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

stdfs::perms mode_of(const stdfs::path& path) { return stdfs::symlink_status(path).permissions(); }

stdfs::perms less_umask(stdfs::perms mode) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mode & ~static_cast<stdfs::perms>(mask);
}

TEST(ReplaceWithCopy, TheTargetIsOldOrNewAndNoTemporaryFileStays) {
  struct Case {
    const char* name;
    std::function<void(const stdfs::path& dir)> prepare;  // source is "from" (mode 0640), target "to"
    std::optional<std::string> limit;                     // KESTRAVON_TEST_COPY_LIMIT
    std::string error;                                    // "" for success
    std::function<void(const stdfs::path& dir)> check;
  };
  const std::string new_text(70'000, 'n');
  const auto file_at_target = [](const stdfs::path& dir) {
    test::write_file(dir, "to", "old");
    stdfs::permissions(dir / "to", stdfs::perms::owner_read | stdfs::perms::owner_write);
    stdfs::create_hard_link(dir / "to", dir / "witness");
  };
  const std::vector<Case> cases = {
      {"over a file: its mode becomes the source's exactly", file_at_target, std::nullopt, "",
       [&](const stdfs::path& dir) {
         EXPECT_EQ(test::read_text(dir / "to"), new_text);
         EXPECT_EQ(mode_of(dir / "to"),
                   stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
         EXPECT_EQ(test::read_text(dir / "witness"), "old") << "written into the old file";
       }},
      {"a new file: the source's mode less the umask", nullptr, std::nullopt, "",
       [&](const stdfs::path& dir) {
         EXPECT_EQ(test::read_text(dir / "to"), new_text);
         EXPECT_EQ(mode_of(dir / "to"),
                   less_umask(stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read));
       }},
      {"over a link: the link goes, its target stays",
       [](const stdfs::path& dir) {
         test::write_file(dir, "elsewhere", "elsewhere");
         stdfs::create_symlink(dir / "elsewhere", dir / "to");
       },
       std::nullopt, "",
       [&](const stdfs::path& dir) {
         EXPECT_FALSE(stdfs::is_symlink(dir / "to"));
         EXPECT_EQ(test::read_text(dir / "to"), new_text);
         EXPECT_EQ(test::read_text(dir / "elsewhere"), "elsewhere");
       }},
      {"cut part way", file_at_target, "1000", "File too large",
       [](const stdfs::path& dir) {
         EXPECT_EQ(test::read_text(dir / "to"), "old");
         EXPECT_EQ(mode_of(dir / "to"), stdfs::perms::owner_read | stdfs::perms::owner_write);
       }},
      {"cut at the very end", file_at_target, "69999", "File too large",
       [](const stdfs::path& dir) { EXPECT_EQ(test::read_text(dir / "to"), "old"); }},
      {"a limit the copy stays within", file_at_target, "70000", "",
       [&](const stdfs::path& dir) { EXPECT_EQ(test::read_text(dir / "to"), new_text); }},
      {"a folder at the target", [](const stdfs::path& dir) { test::write_file(dir, "to/inside", "kept"); },
       std::nullopt, "Is a directory",
       [](const stdfs::path& dir) { EXPECT_EQ(test::read_text(dir / "to" / "inside"), "kept"); }},
      {"a source that is a link",
       [](const stdfs::path& dir) {
         stdfs::rename(dir / "from", dir / "real");
         stdfs::create_symlink(dir / "real", dir / "from");
         test::write_file(dir, "to", "old");
       },
       std::nullopt, "Too many levels of symbolic links",
       [](const stdfs::path& dir) { EXPECT_EQ(test::read_text(dir / "to"), "old"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    test::write_file(dir.path(), "from", new_text);
    stdfs::permissions(dir.path() / "from",
                       stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
    if (c.prepare) c.prepare(dir.path());
    test::ScopedEnv env;
    env.set("KESTRAVON_TEST_COPY_LIMIT", c.limit);

    const auto copied = replace_with_copy(dir.path() / "from", dir.path() / "to");
    if (c.error.empty()) {
      ASSERT_TRUE(copied.has_value()) << copied.error();
      EXPECT_EQ(*copied, new_text.size());
    } else {
      ASSERT_FALSE(copied.has_value());
      EXPECT_EQ(copied.error(), c.error);
    }
    c.check(dir.path());
    for (const auto& e : stdfs::directory_iterator(dir.path())) {
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
    }
  }
}

TEST(ReplaceWithCopy, ATargetWithTheLongestNameStillGetsItsTemporaryFile) {
  test::ScratchDir dir;
  const std::string name(255, 'x');
  test::write_file(dir.path(), "from", "new");
  test::write_file(dir.path(), name, "old");
  const auto copied = replace_with_copy(dir.path() / "from", dir.path() / name);
  ASSERT_TRUE(copied.has_value()) << copied.error();
  EXPECT_EQ(test::read_text(dir.path() / name), "new");
}

}  // namespace
}  // namespace kestravon
