/*
 * Checks the path rules with tables and single cases. It covers which relative paths are clean,
 * which names are a single plain component, where parent steps are detected, and how member names
 * get forward slashes.
 */
#include "platform/fs/path_rules.h"

#include <gtest/gtest.h>

namespace kestravon {
namespace {

using namespace std::string_view_literals;

TEST(PathRules, CleanRelativePathsHaveNoEmptyOrDotComponents) {
  const struct {
    std::string_view path;
    bool clean;
  } cases[] = {
      {"config.lua", true},
      {"sub/config.lua", true},
      {"..config.lua", true},
      {"sub\\config.lua", true},
      {"", false},
      {"/var/lib/x/pwned.txt", false},
      {"sub//config.lua", false},
      {"sub/", false},
      {"./config.lua", false},
      {"sub/./config.lua", false},
      {"sub/..", false},
      {"sub\\..\\config.lua", false},
      {"\\server\\share", false},
      {"C:config.lua", false},
      {"sub/C:\\config.lua", false},
      {"config.lua\0.txt"sv, false},
  };
  // A backslash between two plain names passes. Backslash paths with dot components, a leading
  // backslash and drive-letter colons fail. The sv literal keeps the embedded NUL in the view so
  // that case is really tested.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    EXPECT_EQ(is_clean_relative_path(c.path), c.clean);
  }
}

TEST(PathRules, PlainComponentsNameOneEntryInAFolder) {
  const struct {
    std::string_view name;
    bool plain;
  } cases[] = {
      {"myres_20240101_120000", true},
      {"a.zip", true},
      {"...", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"C:x", false},
      {"a\0b"sv, false},
  };
  // Slashes of either kind, a drive colon, an embedded NUL, and the names "." and ".." all make a
  // component not plain. Three dots is still a plain name.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(is_plain_component(c.name), c.plain);
  }
}

TEST(PathRules, ParentStepsAreFoundAnywhereInThePath) {
  EXPECT_TRUE(has_parent_step("/srv/res/../config.lua"));
  EXPECT_TRUE(has_parent_step(".."));
  // ..config.lua is a name that starts with two dots, not a parent step, and a single-dot step
  // does not count either.
  EXPECT_FALSE(has_parent_step("/srv/res/..config.lua"));
  EXPECT_FALSE(has_parent_step("/srv/res/./config.lua"));
}

// Every backslash becomes a forward slash, and existing forward slashes stay as they are.
TEST(PathRules, MemberNamesTakeForwardSlashes) { EXPECT_EQ(normalize_member_name("a\\b/c\\d.lua"), "a/b/c/d.lua"); }

}  // namespace
}  // namespace kestravon
