// Classifying the files of one resource.
#include "scanner/resource_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/ordinary_user.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;

// Paths are already lower-cased and relative to the resource. A config word may sit anywhere in
// the name, as in mysettings.lua, and any file under config/ or configs/ counts; package.json,
// node_modules and locales/ do not.
TEST(ScannedConfigPath, TestsTheWholeLowerCasedPath) {
  const std::pair<const char*, bool> cases[] = {
      {"client/config.lua", true},     {"shared.lua", true},
      {"data/items.json", true},       {"html/settings.lua", true},
      {"client/mysettings.lua", true}, {"myshared.lua", true},
      {"configs/readme.md", true},     {"config/schema.sql", true},
      {"package.json", false},         {"html/node_modules/x/index.json", false},
      {"locales.lua", true},           {"locales/en.lua", false},
      {"client/main.lua", false},      {"data.yaml", false},
  };
  for (const auto& [low, expected] : cases) {
    SCOPED_TRACE(low);
    EXPECT_EQ(is_scanned_config_path(low), expected);
  }
}

// Protected content needs ten bytes or more and a mark: a zero byte in the first 100 bytes, an
// upper-case CFX prefix, or bytes that are not valid UTF-8, a character cut off at the end
// included. Valid accented text has no mark.
TEST(ProtectedLuaContent, NeedsTenBytesAndAMark) {
  const std::string nine_zeros(9, '\0');
  const std::string ten_zeros(10, '\0');
  std::string late_zero(200, 'a');
  late_zero[150] = '\0';  // beyond the first 100 bytes, and a zero byte is valid UTF-8
  std::string zero_at_99(200, 'a');
  zero_at_99[99] = '\0';
  const std::pair<std::string, bool> cases[] = {
      {nine_zeros, false},
      {ten_zeros, true},
      {"CFX plain text", true},
      {"CFX456789", false},  // nine bytes
      {"print('hello world')\n", false},
      {"print('hello') -- \xff", true},
      {"print('cut \xE2\x82", true},  // truncated at the end
      {"-- caf\xC3\xA9 au lait", false},
      {"cfx lower case text", false},
      {late_zero, false},
      {zero_at_99, true},
      {"", false},
  };
  for (const auto& [content, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(content.substr(0, 40)));
    EXPECT_EQ(is_protected_lua_content(content), expected);
  }
}

TEST(ClassifyResourceFiles, ReadsLargeLuaFilesInChunks) {
  // Characters that straddle the reader's chunk boundaries are checked whole.
  std::string text;
  while (text.size() < 3 * 64 * 1024) text += "\xF0\x9F\x98\x80 \xE2\x82\xAC";
  // Only the last byte differs and is made invalid, so only late_break.lua is protected and the
  // mark is found after the first chunks.
  std::string late_break = text;
  late_break[late_break.size() - 1] = '\xff';
  test::ScratchDir scratch;
  test::write_file(scratch.path(), "plain.lua", text);
  test::write_file(scratch.path(), "late_break.lua", late_break);
  ResourceFiles files = classify_resource_files(scratch.path());
  EXPECT_EQ(files.protected_files, (std::vector<std::string>{"late_break.lua"}));
}

// The count of 7 is fxmanifest.lua, schema.sql, e.lua, MAIN.LUA, client/.lua, plain.lua and
// package.json; the six-component file, the temporary write file and both links are left out, as a
// followed link would add files.
TEST(ClassifyResourceFiles, WalksFiveLevelsAndClassifiesEachFile) {
  test::ScratchDir scratch;
  const fs::path r = scratch.path() / "res";
  test::write_file(r, "fxmanifest.lua", "fx_version 'cerulean'\n");
  test::write_file(r, "config/schema.sql", "CREATE TABLE x;");
  test::write_file(r, "a/b/c/d/e.lua", std::string(10, '\0'));
  test::write_file(r, "a/b/c/d/e/f.lua", std::string(10, '\0'));  // six components: not seen
  test::write_file(r, "client/MAIN.LUA", "CFX encrypted!");
  test::write_file(r, "client/.lua", std::string(10, '\0'));  // no extension
  test::write_file(r, "client/plain.lua", "print('x')\n");
  test::write_file(r, "package.json", "{}");
  test::write_file(r, "config/.kestravon-tmp-0123456789abcdef", "a write in progress");  // no file of the script
  fs::create_symlink(r / "client/plain.lua", r / "client/link.lua");
  fs::create_directory_symlink(r / "config", r / "linked_config");

  ResourceFiles files = classify_resource_files(r);
  EXPECT_EQ(files.file_count, 7u);
  // Walk order is not fixed, so the longer lists are compared sorted.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(files.config_files), (std::vector<std::string>{"config/schema.sql"}));
  EXPECT_EQ(files.sql_files, (std::vector<std::string>{"config/schema.sql"}));
  // client/.lua holds ten zero bytes but is not protected, since a bare .lua name has no
  // extension; MAIN.LUA is, despite its upper-case extension.
  EXPECT_EQ(sorted(files.protected_files), (std::vector<std::string>{"a/b/c/d/e.lua", "client/MAIN.LUA"}));
}

// The starting folder may itself be a link; it is entered and paths are relative to it.
TEST(ClassifyResourceFiles, EntersTheFolderItselfWhenItIsALink) {
  test::ScratchDir scratch;
  test::write_file(scratch.path(), "real/x/config.lua", "Config = {}");
  fs::create_directory_symlink(scratch.path() / "real", scratch.path() / "link");
  ResourceFiles files = classify_resource_files(scratch.path() / "link");
  EXPECT_EQ(files.file_count, 1u);
  EXPECT_EQ(files.config_files, (std::vector<std::string>{"x/config.lua"}));
}

// A backslash in a name is reported as a slash, so the single file a\settings.lua matches as a
// config file; the non-UTF-8 byte is replaced.
TEST(ClassifyResourceFiles, RepairsNamesAndReplacesBackslashes) {
  test::ScratchDir scratch;
  test::write_file(scratch.path(), "bad\xff/a\\settings.lua", "x");
  ResourceFiles files = classify_resource_files(scratch.path());
  EXPECT_EQ(files.config_files, (std::vector<std::string>{"bad\xEF\xBF\xBD/a/settings.lua"}));
}

// Read access is removed and the scan runs as an ordinary user, who cannot open the file; it is
// still counted, but the failed read must not mark it, though twenty zero bytes would.
TEST(ClassifyResourceFiles, UnreadableLuaFileIsNotProtected) {
  test::ScratchDir scratch;
  test::write_file(scratch.path(), "locked.lua", std::string(20, '\0'));
  fs::permissions(scratch.path() / "locked.lua", fs::perms::none);
  test::as_ordinary_user(scratch.path(), [&] {
    ResourceFiles files = classify_resource_files(scratch.path());
    EXPECT_EQ(files.file_count, 1u);
    EXPECT_TRUE(files.protected_files.empty());
  });
}

}  // namespace
}  // namespace kestravon
