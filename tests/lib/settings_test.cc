/*
 * Tests for the settings store. They check where the settings folder comes from in the
 * environment, that loading falls back to the defaults on any missing, odd or unreadable file
 * without touching it, and that saving replaces the whole file while keeping its permissions and
 * any link. They also check the errors a failed save reports, and how the backups folder is chosen
 * and created. The fixture points APPDATA at a scratch folder, so every read and write lands in
 * scratch/Kestravon/config.json.
 */
#include "lib/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>

#include "platform/home_folder.h"
#include "support/file_tree.h"
#include "support/ordinary_user.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a test can place a file in a settings folder that does not
// exist yet. The binary stream writes bytes such as a byte-order mark or 0xFF unchanged and
// truncates any earlier file.
void write_all(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

class SettingsStore : public ::testing::Test {
 protected:
  // The variables that choose the settings folder are put back after each test.
  void SetUp() override { env_.set("APPDATA", scratch_.path().string()); }
  // Matches the "APPDATA first" case below: with APPDATA set, the settings folder is
  // APPDATA/Kestravon.
  fs::path config_file() const { return scratch_.path() / "Kestravon" / "config.json"; }

  test::ScopedEnv env_;
  test::ScratchDir scratch_;
};

TEST_F(SettingsStore, SettingsFolderFollowsTheEnvironment) {
  const fs::path base = scratch_.path();
  // For the variables, nullopt means unset and "" means set but empty; the two cases are told
  // apart below. An expected nullopt would mean no settings folder at all.
  struct Case {
    const char* name;
    std::optional<std::string> appdata, xdg, home;
    std::optional<fs::path> expected;
  };
  // The last two cases fall back to the home in the password database, so their answer depends on
  // the account running the test.
  const fs::path database_home = test::password_database_home();
  // Worked case: with APPDATA "/bad\xff", APPDATA is passed over and XDG_CONFIG_HOME gives
  // /xdg/Kestravon. An empty APPDATA instead yields the relative path "Kestravon".
  const Case cases[] = {
      {"APPDATA first", base / "roaming", "/xdg", "/home/u", base / "roaming" / "Kestravon"},
      {"empty APPDATA is taken as it is", "", "/xdg", "/home/u", fs::path("Kestravon")},
      {"APPDATA not UTF-8", "/bad\xff", "/xdg", "/home/u", fs::path("/xdg/Kestravon")},
      {"XDG_CONFIG_HOME next", std::nullopt, "/xdg", "/home/u", fs::path("/xdg/Kestravon")},
      {"relative XDG_CONFIG_HOME ignored", std::nullopt, "rel", "/home/u", fs::path("/home/u/.config/Kestravon")},
      {"HOME last", std::nullopt, std::nullopt, "/home/u", fs::path("/home/u/.config/Kestravon")},
      {"no HOME: the password database's home", std::nullopt, std::nullopt, std::nullopt,
       database_home / ".config" / "Kestravon"},
      {"relative HOME: the password database's home", std::nullopt, std::nullopt, "home",
       database_home / ".config" / "Kestravon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_.set("APPDATA", c.appdata);
    env_.set("XDG_CONFIG_HOME", c.xdg);
    env_.set("HOME", c.home);
    EXPECT_EQ(app_data_dir(), c.expected);
  }
}

// Without a home anywhere nothing lands in the current folder: saving fails
// and reading gives the defaults.
TEST_F(SettingsStore, WithoutAnyHomeNothingIsWrittenInTheCurrentFolder) {
  const fs::path cwd = scratch_.path() / "cwd";
  fs::create_directories(cwd);
  env_.set("APPDATA", std::nullopt);
  env_.set("XDG_CONFIG_HOME", std::nullopt);
  env_.set("HOME", std::nullopt);
  // Runs the body as an account with no password entry, so the database fallback also finds no
  // home. The working directory is changed to an empty folder, so any relative write would show up
  // there.
  const bool ran = test::as_account_without_entry(scratch_.path(), [&] {
    fs::current_path(cwd);
    EXPECT_EQ(app_data_dir(), std::nullopt);
    EXPECT_EQ(load_config(), AppConfig{});
    const auto saved = write_config(AppConfig{});
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), kNoHomeFolder);
    EXPECT_EQ(backups_dir(AppConfig{}), std::unexpected(std::string(kNoHomeFolder)));
    EXPECT_TRUE(fs::is_empty(cwd));
  });
  // The helper returns false without running the body when it cannot switch accounts, and only
  // root can.
  if (!ran) GTEST_SKIP() << "only root can take the ids of an account without a password entry";
}

TEST_F(SettingsStore, NoFileGivesDefaultsAndCreatesNothing) {
  // Loading must not create the settings folder, even though saving would.
  EXPECT_EQ(load_config(), AppConfig{});
  EXPECT_FALSE(fs::exists(scratch_.path() / "Kestravon"));
}

// The six lines are the braces plus one line per key. The backslash is doubled by JSON escaping,
// an absent backup_path is written as null, and no newline follows the closing brace.
TEST_F(SettingsStore, SaveWritesSixLinesAndReadsBack) {
  const AppConfig cfg{
      .server_path = "C:\\FXServer", .backup_path = std::nullopt, .auto_backup = false, .max_backups = 3};
  ASSERT_TRUE(write_config(cfg));
  EXPECT_EQ(test::read_text(config_file()),
            "{\n  \"server_path\": \"C:\\\\FXServer\",\n  \"backup_path\": null,\n  \"auto_backup\": false,\n"
            "  \"max_backups\": 3\n}");
  EXPECT_EQ(load_config(), cfg);
}

TEST_F(SettingsStore, SaveReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  // The 4096-byte padding makes the old file far longer than the new one. An overwrite that did
  // not truncate would leave "extra" or a stray tail after the closing brace.
  write_all(config_file(), R"({"auto_backup":true,"max_backups":1,"extra":"kept until saved","pad":")" +
                               std::string(4096, 'x') + "\"}");
  // Loading tolerates the unknown keys and reads max_backups, but saving does not carry them over.
  EXPECT_EQ(load_config().max_backups, 1u);
  ASSERT_TRUE(
      write_config(AppConfig{.server_path = std::nullopt, .backup_path = "/b", .auto_backup = true, .max_backups = 2}));
  const std::string text = test::read_text(config_file());
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  std::vector<std::string> names;
  // The folder must hold only config.json afterwards, so no temporary file is left beside it.
  for (const auto& e : fs::directory_iterator(config_file().parent_path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"config.json"});
}

TEST_F(SettingsStore, SaveKeepsTheFilesPermissions) {
  write_all(config_file(), "{}");
  // Mode 0600 set on the old file must survive the replacement.
  fs::permissions(config_file(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_config(AppConfig{}));
  EXPECT_EQ(fs::status(config_file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsStore, SaveThroughALinkReplacesTheLinkedFile) {
  const fs::path real = scratch_.path() / "dotfiles" / "kestravon.json";
  write_all(real, "{}");
  fs::create_directories(config_file().parent_path());
  fs::create_symlink(real, config_file());
  ASSERT_TRUE(write_config(
      AppConfig{.server_path = "/srv", .backup_path = std::nullopt, .auto_backup = true, .max_backups = 4}));
  EXPECT_TRUE(fs::is_symlink(config_file()));
  EXPECT_EQ(load_config(), (AppConfig{"/srv", std::nullopt, true, 4}));
  // Exactly one entry beside the linked file, so the new contents went to the link's target and no
  // temporary file was left there.
  EXPECT_EQ(std::distance(fs::directory_iterator(real.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsStore, UnreadableFilesGiveEveryDefault) {
  const std::string good = R"({"server_path":"/srv","auto_backup":false,"max_backups":5})";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Every case is "good" with one defect. 4294967296 is 2^32, one past the largest 32-bit count.
  // Duplicate keys, a missing auto_backup and trailing data each reject the whole file.
  const Case cases[] = {
      {"second value", good + "{}"},
      {"byte-order mark", "\xEF\xBB\xBF" + good},
      {"max_backups twice", R"({"server_path":"/srv","auto_backup":false,"max_backups":5,"max_backups":5})"},
      {"auto_backup missing", R"({"server_path":"/srv","max_backups":5})"},
      {"negative count", R"({"server_path":"/srv","auto_backup":false,"max_backups":-5})"},
      {"count above 32 bits", R"({"server_path":"/srv","auto_backup":false,"max_backups":4294967296})"},
      {"not JSON", "server_path=/srv"},
      {"not UTF-8", "{\"server_path\":\"/srv\xc3\",\"auto_backup\":false,\"max_backups\":5}"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_all(config_file(), c.bytes);
    EXPECT_EQ(load_config(), AppConfig{});
    EXPECT_EQ(test::read_text(config_file()), c.bytes);  // never repaired
  }
  // The same keys load when valid, so each failure above came from its defect. backup_path may be
  // absent here, unlike auto_backup.
  write_all(config_file(), good);
  EXPECT_EQ(load_config(), (AppConfig{"/srv", std::nullopt, false, 5}));
}

TEST_F(SettingsStore, SettingsFileThatIsAPipeGivesTheDefaultsAtOnce) {
  fs::create_directories(config_file().parent_path());
  ASSERT_EQ(mkfifo(config_file().c_str(), 0600), 0);
  // Opening a FIFO for reading blocks until a writer appears. The loader runs on another thread so
  // the test can notice the block instead of hanging.
  std::future<AppConfig> loaded = std::async(std::launch::async, [] { return load_config(); });
  if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Release the blocked reader so the test can end.
    const int writer = open(config_file().c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    ADD_FAILURE() << "reading the settings waited for a writer on the pipe";
  }
  EXPECT_EQ(loaded.get(), AppConfig{});
}

TEST_F(SettingsStore, DeeplyNestedUnknownKeyIsSkipped) {
  // 10000 nested brackets inside an unknown key must be skipped, and the keys on both sides of it
  // still read.
  write_all(config_file(), "{\"auto_backup\":false,\"junk\":" + std::string(10000, '[') + std::string(10000, ']') +
                               ",\"max_backups\":7}");
  EXPECT_EQ(load_config(), (AppConfig{std::nullopt, std::nullopt, false, 7}));
}

TEST_F(SettingsStore, FolderThatIsAFileFailsToSave) {
  // A plain file named Kestravon stands where the settings folder must be created.
  write_all(scratch_.path() / "Kestravon", "not a folder");
  const auto saved = write_config(AppConfig{});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Failed to create config dir: ")) << saved.error();
  // The message carries a reason after the prefix, not just the prefix.
  EXPECT_GT(saved.error().size(), std::string("Failed to create config dir: ").size());
}

TEST_F(SettingsStore, UnwritableFileFailsToSaveAndKeepsTheOldOne) {
  // With a folder at the file's path the replacement fails; the folder stays and nothing else is
  // left beside it.
  fs::create_directories(config_file());  // a folder where the file should be
  const auto saved = write_config(AppConfig{});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Failed to save config: ")) << saved.error();
  EXPECT_TRUE(fs::is_directory(config_file()));
  EXPECT_EQ(std::distance(fs::directory_iterator(config_file().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsStore, BackupsFolder) {
  const fs::path chosen = scratch_.path() / "elsewhere" / "backups";
  // A chosen backups folder is created, including missing parents.
  EXPECT_EQ(backups_dir(AppConfig{.server_path = std::nullopt, .backup_path = chosen.string()}).value(), chosen);
  EXPECT_TRUE(fs::is_directory(chosen));

  // With no backup_path, the backups folder is Kestravon/backups under the settings folder.
  const fs::path fallback = scratch_.path() / "Kestravon" / "backups";
  EXPECT_EQ(backups_dir(AppConfig{}).value(), fallback);
  EXPECT_TRUE(fs::is_directory(fallback));

  // An empty text names no folder: the default one, never the current folder.
  EXPECT_EQ(backups_dir(AppConfig{.server_path = std::nullopt, .backup_path = ""}).value(), fallback);
  EXPECT_EQ(backups_location(AppConfig{.server_path = std::nullopt, .backup_path = ""}).value(), fallback);
  // A folder that cannot be made is answered all the same.
  const fs::path blocked = scratch_.path() / "file" / "sub";
  write_all(scratch_.path() / "file", "x");
  EXPECT_EQ(backups_dir(AppConfig{.server_path = std::nullopt, .backup_path = blocked.string()}).value(), blocked);
}

}  // namespace
}  // namespace kestravon
