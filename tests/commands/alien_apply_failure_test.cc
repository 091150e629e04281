// alien_apply through the command handler when the archive fails only during
// the extraction, after the backups were made: the answer is the extraction's
// failure, the installed scripts are exactly as they were, and the backup made
// before the failure is listed and holds the scripts as they were.
#include <filesystem>
#include <map>
#include <string>

#include "commands/command_fixture.h"
#include "support/file_tree.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class AlienApplyFailure : public test::CommandFixture {
 protected:
  fs::path script() const { return resources() / "[cars]" / "garage"; }
  fs::path zip() const { return root() / "garage_1.1.0.zip"; }
};

TEST_F(AlienApplyFailure, AMemberWithABadChecksumStopsTheApplyAfterTheBackup) {
  test::write_file(script(), "fxmanifest.lua", "fx_version 'cerulean'\nversion '1.0.0'\n");
  test::write_file(script(), "client.lua", "print('old')\n");
  test::write_file(script(), "config.lua", "Config = { slots = 4 } -- custom\n");
  test::write_file(script(), "html/ui.html", "<p>old</p>\n");
  const std::map<std::string, std::string> before = test::snapshot_tree(resources());

  // The analysis reads the archive's directory and its Lua files; the
  // extraction checks every member against its CRC-32, so only it meets the
  // damaged page.
  test::ZipEntrySpec damaged;
  damaged.name = "garage/html/ui.html";
  damaged.content = "<p>new</p>\n";
  damaged.crc_override = 0x0badc0de;
  test::ZipWriter()
      .add_file("garage/fxmanifest.lua", "fx_version 'cerulean'\nversion '1.1.0'\n")
      .add_file("garage/client.lua", "print('new')\n", test::ZipMethod::Deflate)
      .add(damaged)
      .add_file("garage/config.lua", "Config = { slots = 6 }\n")
      .write(zip());

  const std::string refusal = refused("alien_apply", {{"serverPath", server().string()},
                                                      {"zipPath", zip().string()},
                                                      {"selectedFiles", {"client.lua", "html/ui.html", "config.lua"}},
                                                      {"mergedConfigs", {{"config.lua", "Config = { slots = 5 }\n"}}},
                                                      {"resourceFolders", {"garage"}}});
  EXPECT_EQ(refusal, "Error extracting html/ui.html: Invalid checksum");
  EXPECT_EQ(test::snapshot_tree(resources()), before);

  const json listed = ok("list_backups", {{"scriptSlug", "garage"}});
  ASSERT_EQ(listed["backups"].size(), 1u) << listed.dump();
  const json& backup = listed["backups"][0];
  EXPECT_EQ(backup["reason"], "Pre-alien-update backup");
  EXPECT_EQ(backup["script_path"], script().string());
  EXPECT_EQ(backup["file_count"], 4);
  std::map<std::string, std::string> copied = test::snapshot_tree(backup["backup_path"].get<std::string>());
  EXPECT_EQ(copied.erase(".kestravon_backup.json"), 1u);
  std::map<std::string, std::string> installed;
  const std::string prefix = fs::path("[cars]/garage/").string();
  for (const auto& [rel, entry] : before) {
    if (rel.starts_with(prefix)) installed[rel.substr(prefix.size())] = entry;
  }
  EXPECT_EQ(copied, installed);
}

// Only the chosen files are unpacked, yet every member is still checked: a
// damaged one fails the apply whether it was chosen or not, and a chosen path
// that names a folder of the archive still fails as a copy of a folder.
TEST_F(AlienApplyFailure, EveryMemberIsCheckedWhetherChosenOrNot) {
  test::ZipEntrySpec damaged;
  damaged.name = "garage/html/ui.html";
  damaged.content = "<p>new</p>\n";
  damaged.crc_override = 0x0badc0de;
  struct Case {
    const char* name;
    bool damaged;
    std::vector<std::string> selected;
    std::string refusal;  // empty: an answer
    std::string failed;   // the answer's one error, if any
  } cases[] = {
      {"a damaged member no one chose", true, {"client.lua"}, "Error extracting html/ui.html: Invalid checksum", ""},
      {"nothing chosen from a damaged archive", true, {}, "Error extracting html/ui.html: Invalid checksum", ""},
      {"a chosen path that is a folder of the archive", false, {"client.lua", "html"}, "", "html: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(script());
    test::write_file(script(), "fxmanifest.lua", "fx_version 'cerulean'\nversion '1.0.0'\n");
    test::write_file(script(), "client.lua", "print('old')\n");
    test::write_file(script(), "html/ui.html", "<p>old</p>\n");
    test::ZipWriter writer;
    writer.add_file("garage/fxmanifest.lua", "fx_version 'cerulean'\nversion '1.1.0'\n")
        .add_file("garage/client.lua", "print('new')\n", test::ZipMethod::Deflate);
    if (c.damaged) {
      writer.add(damaged);
    } else {
      writer.add_file("garage/html/ui.html", "<p>new</p>\n");
    }
    writer.write(zip());
    const std::map<std::string, std::string> before = test::snapshot_tree(resources());
    const json args = {{"serverPath", server().string()},
                       {"zipPath", zip().string()},
                       {"selectedFiles", c.selected},
                       {"mergedConfigs", json::object()},
                       {"resourceFolders", {"garage"}}};
    if (!c.refusal.empty()) {
      EXPECT_EQ(refused("alien_apply", args), c.refusal);
      EXPECT_EQ(test::snapshot_tree(resources()), before);
      continue;
    }
    const json answer = ok("alien_apply", args);
    EXPECT_EQ(answer["applied"], 1) << answer.dump();
    ASSERT_EQ(answer["errors"].size(), 1u) << answer.dump();
    EXPECT_TRUE(answer["errors"][0].get<std::string>().starts_with(c.failed)) << answer.dump();
    EXPECT_EQ(test::read_text(script() / "client.lua"), "print('new')\n");
    EXPECT_EQ(test::read_text(script() / "html/ui.html"), "<p>old</p>\n");
  }
}

}  // namespace
}  // namespace kestravon
