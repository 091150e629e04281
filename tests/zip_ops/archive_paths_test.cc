/*
 * Table-driven tests for three path helpers. strip_category_prefix drops leading bracketed
 * folders. is_plain_relative_path rejects any path that could leave the extraction target.
 * zip_root_folder takes the first path segment of member zero. SCOPED_TRACE names each row, so a
 * failure points at its own case.
 */
#include "zip_ops/archive_paths.h"

#include <gtest/gtest.h>

#include "platform/fs/path_rules.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

// Only whole leading segments of the form "[...]/" are removed, and they are removed one after
// another. A bracketed segment with no slash after it stays, so "[a]/[b]" becomes "[b]". "[]"
// counts as a category, but a segment that only starts with "[" does not.
TEST(StripCategoryPrefixTest, DropsOnlyLeadingCategoryFolders) {
  struct Case {
    const char* path;
    const char* stripped;
  } cases[] = {
      {"[esx]/[jobs]/police/client.lua", "police/client.lua"},
      {"police/[old]/a.lua", "police/[old]/a.lua"},
      {"[esx]", "[esx]"},
      {"[esx]/", ""},
      {"[]/a.lua", "a.lua"},
      {"[/a.lua", "[/a.lua"},
      {"]/a.lua", "]/a.lua"},
      {"[a]b/c.lua", "[a]b/c.lua"},
      {"/[a]/b", "/[a]/b"},
      {"[a]/[b]", "[b]"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(strip_category_prefix(c.path), c.stripped);
  }
}

// ".." is refused only as a whole segment, wherever it appears. Names that merely contain two dots
// pass. Absolute, double-slash, drive-letter, empty and NUL-containing paths are all refused.
TEST(PlainRelativePathTest, RefusesEverythingThatCouldLeaveTheTarget) {
  struct Case {
    std::string path;
    bool plain;
  } cases[] = {
      {"client/main.lua", true},
      {"a/./b.lua", true},
      {"..hidden/x", true},
      {"x..", true},
      {"../evil.lua", false},
      {"a/../../evil.lua", false},
      {"a/..", false},
      {"..", false},
      {"/etc/passwd", false},
      {"//server/share/x", false},
      {"C:/x", false},
      {"c:x", false},
      {"", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_plain_relative_path(c.path), c.plain);
  }
}

// Nothing after member zero matters. A leading folder entry "docs/" wins over the real script
// folder, and a file at the top gives no root. A leading slash yields an empty name, and
// backslashes count as separators.
TEST(ZipRootFolderTest, LooksOnlyAtMemberZero) {
  test::ScratchDir dir;
  struct Case {
    const char* name;
    test::ZipWriter writer;
    std::optional<std::string> root;
  };
  // An encrypted member zero cannot be read, so the root is nullopt.
  test::ZipEntrySpec locked;
  locked.name = "locked/a.lua";
  locked.encrypted = true;
  Case cases[] = {
      {"empty", test::ZipWriter(), std::nullopt},
      {"folder first", test::ZipWriter().add_folder("docs/").add_file("myscript/a.lua", "a"), "docs"},
      {"file at top", test::ZipWriter().add_file("README.md", "r").add_file("myscript/a.lua", "a"), std::nullopt},
      {"category", test::ZipWriter().add_file("[qb]/qb-core/fxmanifest.lua", "f"), "[qb]"},
      {"leading slash", test::ZipWriter().add_file("/abs.lua", "x"), ""},
      {"backslashes", test::ZipWriter().add_file("win\\a.lua", "x"), "win"},
      {"unopenable member 0", test::ZipWriter().add(locked), std::nullopt},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same file and reopens it after writing.
    const auto path = dir.path() / "a.zip";
    c.writer.write(path);
    auto archive = zip::open_zip(path);
    ASSERT_TRUE(archive);
    EXPECT_EQ(zip_root_folder(*archive), c.root);
  }
}

}  // namespace
}  // namespace kestravon
