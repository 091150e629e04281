// The resource scan of a whole server.
#include "scanner/scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "scanner/folder_search.h"
#include "support/file_tree.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;

// Script names in result order, for checking the sort.
std::vector<std::string> names_of(const ScanResult& result) {
  std::vector<std::string> names;
  for (const ScriptInfo& s : result.scripts) names.push_back(s.name);
  return names;
}

// Choosing the server folder resolves to its resources subfolder; server_path keeps the chosen
// text while resources_path is the resolved one, and resources are found below category folders as
// well as directly.
TEST(ScanServer, ReadsEachResourceFromTheResolvedFolder) {
  test::ScratchDir scratch;
  const fs::path base = scratch.path() / "server";
  const fs::path res = base / "resources";
  test::write_file(res, "[esx]/esx_menu/fxmanifest.lua", "fx_version 'cerulean'\nname 'ESX Menu'\nversion '1.4.0'\n");
  test::write_file(res, "[esx]/esx_menu/config.lua", "Config = {}");
  test::write_file(res, "[esx]/esx_menu/sql/install.sql", "CREATE TABLE t;");
  test::write_file(res, "legacy/__resource.lua", "resource_manifest_version 'x'\n");
  test::write_file(res, "legacy/client.lua", std::string(12, '\0'));

  const std::string chosen = base.string();
  std::expected<ScanResult, std::string> result = scan_server(chosen);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->server_path, chosen);
  EXPECT_EQ(result->resources_path, res.string());
  EXPECT_EQ(result->total_resources, 2u);
  ASSERT_EQ(result->scripts.size(), 2u);

  // ESX Menu sorts before legacy once lower-cased, which fixes these indices.
  const ScriptInfo& menu = result->scripts[0];
  EXPECT_EQ(menu.name, "ESX Menu");
  EXPECT_EQ(menu.slug, "esx_menu");
  EXPECT_EQ(menu.version, "1.4.0");
  EXPECT_EQ(menu.path, (res / "[esx]/esx_menu").string());
  EXPECT_TRUE(menu.has_fxmanifest);
  EXPECT_TRUE(menu.has_config);
  EXPECT_TRUE(menu.has_sql);
  // The manifest counts among the three files, beside config.lua and sql/install.sql.
  EXPECT_EQ(menu.file_count, 3u);
  EXPECT_EQ(menu.config_files, (std::vector<std::string>{"config.lua"}));
  EXPECT_EQ(menu.sql_files, (std::vector<std::string>{"sql/install.sql"}));
  EXPECT_TRUE(menu.protected_files.empty());

  const ScriptInfo& legacy = result->scripts[1];
  EXPECT_EQ(legacy.name, "legacy");  // no name line: the folder's name
  // resource_manifest_version does not start with the version key, so no version line matches.
  EXPECT_EQ(legacy.version, "unknown");
  // has_fxmanifest is also true for the older __resource.lua.
  EXPECT_TRUE(legacy.has_fxmanifest);
  EXPECT_FALSE(legacy.has_config);
  EXPECT_FALSE(legacy.has_sql);
  EXPECT_EQ(legacy.file_count, 2u);
  // Twelve zero bytes pass the ten-byte mark of protection.
  EXPECT_EQ(legacy.protected_files, (std::vector<std::string>{"client.lua"}));
}

// One invalid byte leaves the whole manifest unread, so its valid version line is ignored too.
TEST(ScanServer, ManifestThatIsNotUtf8GivesFolderNameAndUnknown) {
  test::ScratchDir scratch;
  test::write_file(scratch.path(), "resources/broken/fxmanifest.lua", "name 'Broken \xff'\nversion '2.0'\n");
  ScanResult result = scan_server(scratch.path().string()).value();
  ASSERT_EQ(result.scripts.size(), 1u);
  EXPECT_EQ(result.scripts[0].name, "broken");
  EXPECT_EQ(result.scripts[0].version, "unknown");
}

// When both manifests exist only fxmanifest.lua is read.
TEST(ScanServer, PrefersFxmanifestOverTheOlderManifest) {
  test::ScratchDir scratch;
  test::write_file(scratch.path(), "resources/dual/fxmanifest.lua", "version '2'\n");
  test::write_file(scratch.path(), "resources/dual/__resource.lua", "version '1'\n");
  ScanResult result = scan_server(scratch.path().string()).value();
  ASSERT_EQ(result.scripts.size(), 1u);
  EXPECT_EQ(result.scripts[0].version, "2");
}

// Alpha and alpha tie once lower-cased, so their expected order is taken from collect_resources
// rather than assumed; the lower-cased É starts with a byte above every ASCII letter, so it comes
// after zed.
TEST(ScanServer, SortsByLowerCasedNameAndKeepsTiesInFoundOrder) {
  test::ScratchDir scratch;
  const fs::path res = scratch.path() / "resources";
  test::write_file(res, "r1/fxmanifest.lua", "name 'beta'\n");
  test::write_file(res, "r2/fxmanifest.lua", "name 'Alpha'\n");
  test::write_file(res, "r3/fxmanifest.lua", "name 'alpha'\n");
  test::write_file(res, "r4/fxmanifest.lua",
                   "name '\xC3\x89"
                   "cole'\n");  // É sorts by its lower-cased bytes
  test::write_file(res, "r5/fxmanifest.lua", "name 'zed'\n");
  ScanResult result = scan_server(res.string()).value();

  std::vector<fs::path> found;
  // collect_resources from depth 0 gives the order in which resources are found.
  collect_resources(res, found, 0);
  std::vector<std::string> alpha_order;
  for (const fs::path& p : found) {
    if (p.filename() == "r2") alpha_order.push_back("Alpha");
    if (p.filename() == "r3") alpha_order.push_back("alpha");
  }
  std::vector<std::string> expected = alpha_order;
  expected.insert(expected.end(), {"beta", "zed",
                                   "\xC3\x89"
                                   "cole"});
  EXPECT_EQ(names_of(result), expected);
}

// Resources are read on several threads; ties still come out in found order,
// each with its own files.
TEST(ScanServer, ManyResourcesKeepFoundOrderAndTheirOwnFiles) {
  test::ScratchDir scratch;
  const fs::path res = scratch.path() / "resources";
  // Resource i goes into one of seven category folders, takes one of two names by parity and holds
  // i % 5 + 1 extra files, so a mix-up between threads shows in the order or the counts.
  for (int i = 0; i < 120; ++i) {
    const std::string folder = "[g" + std::to_string(i % 7) + "]/r" + std::to_string(i);
    test::write_file(res, folder + "/fxmanifest.lua", i % 2 ? "name 'same'\n" : "name 'other'\n");
    for (int f = 0; f <= i % 5; ++f) test::write_file(res, folder + "/f" + std::to_string(f) + ".lua", "x\n");
  }
  const ScanResult result = scan_server(res.string()).value();

  std::vector<fs::path> found;
  collect_resources(res, found, 0);
  std::vector<std::string> expected;
  // Expected order: all resources named other, then all named same, each group in found order.
  for (const char* name : {"other", "same"}) {
    for (const fs::path& p : found) {
      // Folder names are r and the number, so substr(1) gives i.
      const int i = std::stoi(p.filename().string().substr(1));
      if ((i % 2 ? "same" : "other") == std::string(name)) expected.push_back(p.string());
    }
  }
  ASSERT_EQ(result.total_resources, 120u);
  ASSERT_EQ(result.scripts.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(expected[k]);
    EXPECT_EQ(result.scripts[k].path, expected[k]);
    const int i = std::stoi(fs::path(expected[k]).filename().string().substr(1));
    // The manifest is counted too, hence i % 5 + 2; r7 holds f0 to f2 and the manifest, four
    // files.
    EXPECT_EQ(result.scripts[k].file_count, static_cast<std::uint32_t>(i % 5 + 2));
  }
}

// An empty folder named resources is taken by its name and gives no scripts, not an error.
TEST(ScanServer, EmptyResourcesFolder) {
  test::ScratchDir scratch;
  test::make_folder(scratch.path(), "resources");
  ScanResult result = scan_server((scratch.path() / "resources").string()).value();
  EXPECT_TRUE(result.scripts.empty());
  EXPECT_EQ(result.total_resources, 0u);
}

TEST(ScanServer, ManifestThatIsAPipeDoesNotBlockTheScan) {
  // Opening a pipe for reading waits for a writer; a scan must not wait.
  test::ScratchDir scratch;
  test::make_folder(scratch.path(), "resources/piped");
  const fs::path pipe = scratch.path() / "resources/piped/fxmanifest.lua";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // The scan runs on its own thread so a stall ends in a timeout, not a hang.
  std::future<std::expected<ScanResult, std::string>> scan =
      std::async(std::launch::async, [&] { return scan_server(scratch.path().string()); });
  if (scan.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Release the blocked reader so the test can end.
    const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    ADD_FAILURE() << "the scan waited for a writer on the pipe";
  }
  std::expected<ScanResult, std::string> result = scan.get();
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(result->scripts.size(), 1u);
  // A manifest that cannot be read gives the folder name and unknown.
  EXPECT_EQ(result->scripts[0].name, "piped");
  EXPECT_EQ(result->scripts[0].version, "unknown");
}

// Only a regular file of text size is read as a manifest, and a link only
// while it stays inside the resource; anything else gives the folder's name
// and "unknown", as an unreadable manifest does. A device must not swell the
// scan, nor a pipe stall it.
TEST(ScanServer, ManifestIsReadOnlyAsARegularFileInsideTheResource) {
  test::ScratchDir scratch;
  const fs::path resources = scratch.path() / "resources";
  const std::string manifest_text = "name 'Linked'\nversion '4.2'\n";
  test::write_file(scratch.path(), "outside/manifest.txt", manifest_text);
  ASSERT_EQ(mkfifo((scratch.path() / "outside/pipe").c_str(), 0600), 0);
  struct Case {
    const char* slug;
    std::function<void(const fs::path& folder)> make;  // puts fxmanifest.lua into the folder
    const char* name;
    const char* version;
  };
  // Each call builds a maker that links fxmanifest.lua to the target.
  const auto link_to = [](fs::path target) {
    return [target](const fs::path& folder) { fs::create_symlink(target, folder / "fxmanifest.lua"); };
  };
  // Links to devices, to a file or pipe outside the resource, a relative link that climbs out, and
  // a folder all fall back; the relative link to a file within the resource is read.
  const std::vector<Case> cases = {
      {"zero", link_to("/dev/zero"), "zero", "unknown"},
      {"null", link_to("/dev/null"), "null", "unknown"},
      {"outside", link_to(scratch.path() / "outside/manifest.txt"), "outside", "unknown"},
      {"climbs", link_to("../../outside/manifest.txt"), "climbs", "unknown"},
      {"piped_link", link_to(scratch.path() / "outside/pipe"), "piped_link", "unknown"},
      {"inside",
       [&](const fs::path& folder) {
         test::write_file(folder, "meta/real.lua", manifest_text);
         fs::create_symlink("meta/real.lua", folder / "fxmanifest.lua");
       },
       "Linked", "4.2"},
      {"huge",
       [&](const fs::path& folder) {
         // 3 << 20 bytes of padding, 3 MiB, puts the file over the limit.
         test::write_file(folder, "fxmanifest.lua", manifest_text + std::string(3 << 20, ' '));
       },
       "huge", "unknown"},
      {"at_limit",
       [&](const fs::path& folder) {
         // This padding brings the file to exactly 2 << 20 bytes, 2 MiB, and it is still read.
         test::write_file(folder, "fxmanifest.lua", manifest_text + std::string((2 << 20) - manifest_text.size(), ' '));
       },
       "Linked", "4.2"},
      {"folder", [](const fs::path& folder) { fs::create_directory(folder / "fxmanifest.lua"); }, "folder", "unknown"},
  };
  // All cases share one scan, so one stall is caught by the timeout.
  for (const Case& c : cases) {
    test::make_folder(resources, c.slug);
    c.make(resources / c.slug);
  }
  std::future<std::expected<ScanResult, std::string>> scan =
      std::async(std::launch::async, [&] { return scan_server(scratch.path().string()); });
  if (scan.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    const int writer = open((scratch.path() / "outside/pipe").c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    ADD_FAILURE() << "the scan waited on a manifest";
  }
  std::expected<ScanResult, std::string> result = scan.get();
  ASSERT_TRUE(result.has_value()) << result.error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slug);
    // Scripts are looked up by slug, the folder name, because result order follows names.
    const auto script = std::ranges::find(result->scripts, std::string(c.slug), &ScriptInfo::slug);
    ASSERT_NE(script, result->scripts.end());
    EXPECT_EQ(script->name, c.name);
    EXPECT_EQ(script->version, c.version);
  }
}

// Resolution failures come back as the scan's error unchanged.
TEST(ScanServer, PassesResolutionFailuresOn) {
  test::ScratchDir scratch;
  EXPECT_EQ(scan_server((scratch.path() / "missing").string()).error(), "Directory does not exist");
  test::make_folder(scratch.path(), "other");
  EXPECT_TRUE(scan_server((scratch.path() / "other").string()).error().starts_with("No FiveM resources detected."));
}

}  // namespace
}  // namespace kestravon
