// Pruning after a change of the local offset, through the command handler:
// the backup just made is kept, whatever its created_at text sorts like.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "commands/command_fixture.h"
#include "support/file_tree.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// max_backups is set to 1, so every create_backup prunes the store down to a single backup.
class BackupPrune : public test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    script_ = resources() / "myscript";
    test::write_file(script_, "fxmanifest.lua", "version '1.0.0'\n");
    json cfg = ok("get_config", json::object());
    cfg["max_backups"] = 1;
    ok("save_config", {{"cfg", cfg}});
  }
  // Leaves TZ unset after each test, so later tests see the default zone.
  void TearDown() override { set_zone(nullptr); }

  void set_zone(const char* zone) {
    // In POSIX TZ syntax the sign is inverted: "EAST-14:00" is 14 hours ahead of UTC. tzset makes
    // the change take effect.
    env_.set("TZ", zone ? std::optional<std::string>(zone) : std::nullopt);
    tzset();
  }

  json create_in(const char* zone) {
    set_zone(zone);
    return ok("create_backup", {{"scriptPath", script_.string()}, {"scriptSlug", "myscript"}, {"reason", "test"}});
  }

  fs::path script_;
};

TEST_F(BackupPrune, TheBackupJustMadeSurvivesAnOffsetChange) {
  struct Case {
    const char* name;
    const char* first_zone;
    const char* second_zone;
  } cases[] = {
      {"to a zone far behind", "EAST-14:00", "WEST+12:00"},
      {"to a zone far ahead", "WEST+12:00", "EAST-14:00"},
      {"within one zone", "EAST-14:00", "EAST-14:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json first = create_in(c.first_zone);
    const json second = create_in(c.second_zone);
    ASSERT_NE(first.value("id", ""), second.value("id", ""));

    const json list = ok("list_backups", {{"scriptSlug", "myscript"}});
    // Only the second backup survives pruning, even when its created_at text sorts before the
    // first one's.
    ASSERT_EQ(list["backups"].size(), 1u);
    EXPECT_EQ(list["backups"][0].value("id", ""), second.value("id", ""));
    EXPECT_EQ(ok("restore_backup", {{"backupId", second.value("id", "")}}).value("id", ""), second.value("id", ""));

    // Deleting the backup empties the store, so the next case starts fresh.
    ok("delete_backup", {{"backupId", second.value("id", "")}});
  }
}

}  // namespace
}  // namespace kestravon
