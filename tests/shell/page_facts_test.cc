/*
 * Tests page_facts_json, the JSON text naming the default backup folder and the home folder for
 * the page, as APPDATA, XDG_CONFIG_HOME and HOME change. A non-empty APPDATA wins, then an
 * absolute XDG_CONFIG_HOME, then HOME with .config. A relative XDG_CONFIG_HOME is skipped, and a
 * trailing slash on HOME is dropped. When HOME is unset or relative, the home in the password
 * database is used. With no home anywhere, both names are empty. Output is ASCII, with other
 * characters escaped.
 */
#include "shell/page_facts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/ordinary_user.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

// An empty optional means the variable is unset, which is distinct from set to the empty text.
struct Case {
  const char* name;
  std::optional<std::string> appdata, xdg, home;
  std::string backups;  // "<cwd>" stands for the current folder
  std::string home_folder;
};

TEST(PageFacts, NamesTheBackupFolderTheStoreUsesAndTheHomeFolder) {
  const std::string cwd = stdfs::current_path().string();
  // This is the running account's home as the password database gives it, expected whenever HOME
  // is missing or relative.
  const std::string database = test::password_database_home().string();
  const Case cases[] = {
      {"home only", std::nullopt, std::nullopt, "/home/owner", "/home/owner/.config/Kestravon/backups", "/home/owner"},
      {"APPDATA first", "/srv/appdata", "/x", "/home/owner", "/srv/appdata/Kestravon/backups", "/home/owner"},
      {"XDG_CONFIG_HOME before home", std::nullopt, "/cfg", "/home/owner/", "/cfg/Kestravon/backups", "/home/owner"},
      {"relative XDG_CONFIG_HOME is ignored", std::nullopt, "cfg", "/home/o", "/home/o/.config/Kestravon/backups",
       "/home/o"},
      {"empty APPDATA: relative, taken against the current folder", "", std::nullopt, "/home/o",
       "<cwd>/Kestravon/backups", "/home/o"},
      {"nothing set: the password database's home", std::nullopt, std::nullopt, std::nullopt,
       database + "/.config/Kestravon/backups", database},
      {"relative HOME: the password database's home", std::nullopt, "/cfg", "home", "/cfg/Kestravon/backups", database},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedEnv env;
    env.set("APPDATA", c.appdata);
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    std::string backups = c.backups;
    // The five characters of "<cwd>" are swapped for the current folder; for example
    // "<cwd>/Kestravon/backups" becomes cwd followed by "/Kestravon/backups".
    if (backups.starts_with("<cwd>")) backups = cwd + backups.substr(5);
    const auto facts = nlohmann::json::parse(page_facts_json());
    EXPECT_EQ(facts, nlohmann::json({{"defaultBackupFolder", backups}, {"homeFolder", c.home_folder}}));
  }
}

// With no home anywhere there is no default backup folder to show.
TEST(PageFacts, WithoutAnyHomeNamesNoFolder) {
  test::ScopedEnv env;
  env.set("APPDATA", std::nullopt);
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  const test::ScratchDir scratch;
  // The check runs under an account that has no password entry. ran comes back false when that
  // switch could not be made, and the test is then skipped rather than failed.
  const bool ran = test::as_account_without_entry(scratch.path(), [] {
    EXPECT_EQ(nlohmann::json::parse(page_facts_json()),
              nlohmann::json({{"defaultBackupFolder", ""}, {"homeFolder", ""}}));
  });
  if (!ran) GTEST_SKIP() << "only root can take the ids of an account without a password entry";
}

TEST(PageFacts, IsAsciiTextWithEveryOtherCharacterEscaped) {
  test::ScopedEnv env;
  env.set("APPDATA", "/srv/B\xC3\xA4r \xE2\x80\xA8\"quoted\"");
  env.set("HOME", "/home/\xC3\xB8");
  const std::string text = page_facts_json();
  // Every byte of the text must be below 0x80, so nothing outside ASCII leaks through unescaped.
  for (const char ch : text) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << text;
  EXPECT_NE(text.find("\\u2028"), std::string::npos) << text;
  // Parsing must give back the exact original bytes, so escaping loses nothing.
  const auto facts = nlohmann::json::parse(text);
  EXPECT_EQ(facts["defaultBackupFolder"], "/srv/B\xC3\xA4r \xE2\x80\xA8\"quoted\"/Kestravon/backups");
  EXPECT_EQ(facts["homeFolder"], "/home/\xC3\xB8");
}

}  // namespace
}  // namespace kestravon
