/*
 * Checks write_merged_config against a scratch server tree that holds one script folder,
 * resources/[cat]/myres, seeded with a manifest and config/config.lua. The fixture's helpers write
 * and read files relative to that folder and call the function with the server root and the slug
 * "myres" by default. snapshot() captures the whole scratch tree, so a refused call can be shown
 * to leave every file as it was. The tests cover the safety copy kept beside the target, how it is
 * named, new files, paths that leave the folder, and the error texts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "conflicts/config_diff.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

class MergedWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // create_directories builds the whole chain from the server root down, because write() never
    // makes folders and would silently fail on config/config.lua otherwise.
    stdfs::create_directories(script() / "config");
    write("fxmanifest.lua", "fx_version 'cerulean'\n");
    write("config/config.lua", "Config = {}\n");
  }

  stdfs::path server() const { return scratch_.path() / "server"; }
  stdfs::path script() const { return server() / "resources" / "[cat]" / "myres"; }

  void write(const std::string& relative, const std::string& text) const {
    // The temporary stream truncates an existing file, and it writes nothing if the parent folder
    // is missing.
    std::ofstream(script() / relative, std::ios::binary) << text;
  }
  std::optional<std::string> read(const std::string& relative) const {
    std::ifstream in(script() / relative, std::ios::binary);
    // Returning nullopt for an unopenable file lets tests tell a missing file from an empty one,
    // as in the new-file test.
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(scratch_.path())) {
      const std::string relative = e.path().lexically_relative(scratch_.path()).string();
      std::ifstream in(e.path(), std::ios::binary);
      // Folders are recorded as "<dir>" so a stray created folder also makes two snapshots differ.
      out[relative] = e.is_directory() ? "<dir>" : std::string((std::istreambuf_iterator<char>(in)), {});
    }
    return out;
  }

  std::expected<std::string, std::string> merge(const std::string& file_path, const std::string& text,
                                                const std::string& slug = "myres") const {
    return write_merged_config(server().string(), slug, file_path, text);
  }

 private:
  test::ScratchDir scratch_;
};

TEST_F(MergedWrite, KeepsASafetyCopyThenWrites) {
  ASSERT_EQ(merge("config/config.lua", "Config = {merged = true}\n"), "Merged config written: config/config.lua");
  EXPECT_EQ(read("config/config.lua"), "Config = {merged = true}\n");
  EXPECT_EQ(read("config/config.lua.kestravon-backup"), "Config = {}\n");

  // A second write replaces the earlier safety copy.
  ASSERT_TRUE(merge("config/config.lua", "third\n").has_value());
  EXPECT_EQ(read("config/config.lua.kestravon-backup"), "Config = {merged = true}\n");
}

TEST_F(MergedWrite, SafetyCopyNameForNamesWithoutExtension) {
  struct Case {
    const char* name;
    const char* safety;
  };
  // A name with an extension gets ".kestravon-backup" appended directly, while one without gets an
  // extra dot first: "settings" becomes "settings..kestravon-backup". A leading dot does not count
  // as an extension, so ".env" becomes ".env..kestravon-backup".
  const Case cases[] = {
      {"settings", "settings..kestravon-backup"},
      {".env", ".env..kestravon-backup"},
      {"settings.json", "settings.json.kestravon-backup"},
      {"a.b.c", "a.b.c.kestravon-backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.name, "old");
    ASSERT_TRUE(merge(c.name, "new").has_value());
    EXPECT_EQ(read(c.safety), "old");
    EXPECT_EQ(read(c.name), "new");
  }
}

TEST_F(MergedWrite, NewFileIsWrittenWithoutSafetyCopyButNoFolderIsMade) {
  ASSERT_TRUE(merge("config/new.lua", "x").has_value());
  EXPECT_EQ(read("config/new.lua"), "x");
  EXPECT_FALSE(read("config/new.lua.kestravon-backup"));

  // A missing parent folder is an error carrying the system message, and the next check shows the
  // folder is not created.
  EXPECT_EQ(merge("missing/new.lua", "x").error(), "Failed to write merged file: No such file or directory");
  EXPECT_FALSE(stdfs::exists(script() / "missing"));
}

TEST_F(MergedWrite, RefusesPathsOutsideTheScriptFolder) {
  std::ofstream(server() / "resources" / "outside.lua") << "outside";
  const auto before = snapshot();
  // The cases cover parent steps, backslash separators, an absolute POSIX path, root-relative and
  // drive-qualified Windows forms, and a zero byte kept inside the string by its explicit length
  // of 20. Each error echoes the path as given.
  for (const std::string& path :
       {std::string("../outside.lua"), std::string("config/../../outside.lua"), std::string("..\\outside.lua"),
        std::string("/etc/passwd"), std::string("\\outside.lua"), std::string("C:\\outside.lua"),
        std::string("C:outside.lua"), std::string("config\\..\\..\\x"), std::string("config/config.lua\0/x", 20)}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(merge(path, "pwned").error(), "Path is not inside the script folder: " + path);
  }
  // Equal snapshots show that no call created or changed a file, including the decoy outside.lua
  // one level above the script.
  EXPECT_EQ(snapshot(), before);
}

TEST_F(MergedWrite, Failures) {
  EXPECT_EQ(merge("config/config.lua", "x", "nope").error(), "Script 'nope' not found on server");

  // A folder at the target cannot be copied aside; nothing is written.
  stdfs::create_directories(script() / "folder.lua");
  const auto failed = merge("folder.lua", "x");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("Failed to backup: ")) << failed.error();
  EXPECT_TRUE(stdfs::is_directory(script() / "folder.lua"));

  // A server root that does not exist fails, and the real config is left untouched.
  const auto unresolved = write_merged_config((server() / "absent").string(), "myres", "config/config.lua", "x");
  EXPECT_FALSE(unresolved.has_value());
  EXPECT_EQ(read("config/config.lua"), "Config = {}\n");
}

}  // namespace
}  // namespace kestravon
