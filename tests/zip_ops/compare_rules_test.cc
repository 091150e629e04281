// Mode, folder names and slug of the archive comparison.
#include "zip_ops/compare_rules.h"

#include <gtest/gtest.h>

namespace kestravon {
namespace {

// Sets only the four fields these rules read; every other field of ZipAnalysis keeps its default.
ZipAnalysis analysis(std::vector<std::string> folders, std::optional<std::string> root, bool manifest,
                     std::optional<std::string> detected) {
  ZipAnalysis a;
  a.resource_folders = std::move(folders);
  a.root_folder = std::move(root);
  a.has_fxmanifest = manifest;
  a.detected_script = std::move(detected);
  return a;
}

// Single mode appears with a manifest and no folders, or with exactly one folder equal to the
// root. One folder under a different root, or with no root, is Multi. The slug joins folder names
// with ", " and falls back to detected_script, or to an empty string when that is nullopt. In
// single mode without folders, the name comes from detected_script or else from the root.
TEST(CompareRules, ModeNamesAndSlug) {
  struct Case {
    const char* label;
    ZipAnalysis a;
    CompareMode mode;
    std::vector<std::string> names;
    std::string slug;
  };
  const Case cases[] = {
      {"top-level manifest", analysis({}, std::nullopt, true, "update"), CompareMode::Single, {"update"}, "update"},
      {"one folder that is the root",
       analysis({"myres"}, "myres", true, "myres"),
       CompareMode::Single,
       {"myres"},
       "myres"},
      {"one folder below a root", analysis({"myres"}, "pack", false, "myres"), CompareMode::Multi, {"myres"}, "myres"},
      {"one folder, no root",
       analysis({"myres"}, std::nullopt, false, "myres"),
       CompareMode::Multi,
       {"myres"},
       "myres"},
      {"two folders", analysis({"a", "b"}, "pack", false, "a"), CompareMode::Multi, {"a", "b"}, "a, b"},
      {"nothing at all is multi with no names", analysis({}, std::nullopt, false, "x"), CompareMode::Multi, {}, "x"},
      {"single falls back to the root",
       analysis({}, "client", true, std::nullopt),
       CompareMode::Single,
       {"client"},
       ""},
      {"an empty folder name is used as it is", analysis({""}, "", false, ""), CompareMode::Single, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(compare_mode(c.a), c.mode);
    EXPECT_EQ(compared_folder_names(c.a, c.mode), c.names);
    EXPECT_EQ(comparison_slug(c.a), c.slug);
  }
}

// The cases show a precedence. The first flag gives Escrow over everything. Otherwise a .sql name
// gives Sql even when the second flag is set. Otherwise the second flag gives Config, even for
// fxmanifest.lua. Otherwise a manifest name gives Manifest, and anything else is Regular.
TEST(CompareRules, CategoryPrecedence) {
  EXPECT_EQ(compared_category("x.lua", true, true), FileCategory::Escrow);
  EXPECT_EQ(compared_category("config.sql", false, true), FileCategory::Sql);
  EXPECT_EQ(compared_category("fxmanifest.lua", false, true), FileCategory::Config);
  EXPECT_EQ(compared_category("__resource.lua", false, false), FileCategory::Manifest);
  EXPECT_EQ(compared_category("main.lua", false, false), FileCategory::Regular);
}

}  // namespace
}  // namespace kestravon
