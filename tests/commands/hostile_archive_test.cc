// Archives built to make a command do unbounded work, through the command
// handler: each is refused, and nothing lands in the server folder.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_fixture.h"
#include "support/file_tree.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test starts with an installed script, myscript, under the [shop] category: a manifest at
// version 1.0.0 plus f0.lua. Finding these unchanged after a refused command shows that nothing
// was written.
class HostileArchive : public test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    script_ = resources() / "[shop]" / "myscript";
    test::write_file(script_, "fxmanifest.lua", "version '1.0.0'\n");
    test::write_file(script_, "f0.lua", "-- installed\n");
  }

  // Thirty names for one deflate stream: every central record points at the
  // first member's local header.
  fs::path overlapping_archive() const {
    // One MiB of a single repeated byte (1u << 20 = 1048576), so the deflated stream is small
    // while every name that shares it claims the full size.
    const std::string text(1u << 20, 'x');
    test::ZipWriter writer;
    writer.add_file("myscript/fxmanifest.lua", "version '1.1.0'\n");
    writer.add_file("myscript/f0.lua", text, test::ZipMethod::Deflate);
    // Names f1.lua to f29.lua join f0.lua, 30 names in all, which would expand to about 30 MiB
    // from one stream.
    for (int i = 1; i < 30; ++i) {
      test::ZipEntrySpec alias;
      alias.name = "myscript/f" + std::to_string(i) + ".lua";
      alias.content = text;
      alias.method = test::ZipMethod::Deflate;
      // build() lays out the members added so far. Index 1 is f0.lua, the member added after the
      // manifest, so each alias's central record points at f0.lua's local header.
      alias.local_offset_override = writer.build().layout.local_header_offsets[1];
      writer.add(alias);
    }
    const fs::path path = root() / "bomb.zip";
    writer.write(path);
    return path;
  }

  fs::path script_;
};

TEST_F(HostileArchive, OverlappingMembersAreRefusedByEveryCommand) {
  const fs::path zip = overlapping_archive();
  // The shared reason is wrapped differently per command: "Invalid ZIP file: " for the analysis
  // commands and alien_apply, "Invalid ZIP: " for apply_update.
  const std::string reason = "invalid Zip archive: Overlapped components (possible zip bomb)";
  // force_replace is true and f1.lua is listed as changed, so the manifest would let the update
  // write f1.lua; only the archive check stops it.
  const json manifest = {{"script_slug", "myscript"},        {"previous_version", "1.0.0"},
                         {"new_version", "1.1.0"},           {"changed_files", {"f1.lua"}},
                         {"protected_files", json::array()}, {"sql_required", false},
                         {"sql_files", json::array()},       {"force_replace", true}};
  struct Case {
    const char* command;
    json args;
    std::string message;
  } cases[] = {
      {"analyze_zip", {{"zipPath", zip.string()}}, "Invalid ZIP file: " + reason},
      {"alien_analyze",
       {{"serverPath", server().string()}, {"zipPath", zip.string()}, {"scriptSlug", "myscript"}},
       "Invalid ZIP file: " + reason},
      {"alien_apply",
       {{"serverPath", server().string()},
        {"zipPath", zip.string()},
        {"selectedFiles", {"f1.lua", "f2.lua"}},
        {"mergedConfigs", json::object()},
        {"resourceFolders", json::array()}},
       "Invalid ZIP file: " + reason},
      {"apply_update",
       {{"serverPath", server().string()}, {"zipPath", zip.string()}, {"manifest", manifest}},
       "Invalid ZIP: " + reason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(refused(c.command, c.args), c.message);
    // These are checked after every command, so a write by any earlier command in the loop would
    // also show up here.
    EXPECT_FALSE(fs::exists(script_ / "f1.lua"));
    EXPECT_EQ(test::read_text(script_ / "f0.lua"), "-- installed\n");
  }
}

// An update of one script takes only that script's files from an archive
// that holds other resources too: theirs are listed as skipped, by plan and
// apply alike, and never placed, whatever the order or the wrapping folders.
TEST_F(HostileArchive, AnUpdateTakesOnlyItsOwnResourcesFiles) {
  // resA is the installed script being updated; resB exists only in the archives and must never
  // appear on disk.
  const fs::path installed = resources() / "[shop]" / "resA";
  const std::string skipped_b = "Skipped: the file belongs to another resource of the archive (resB)";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> members;
    std::vector<std::string> foreign;  // the paths left out, in order
    test::Snapshot after;              // the installed folder afterwards
  };
  // In the snapshot form, file contents are prefixed with "file:" and folders are marked "folder".
  // In every case but the last, the installed folder ends up holding just the two files from the
  // archive's resA.
  const test::Snapshot updated = {{"fxmanifest.lua", "file:A 1.1\n"}, {"client.lua", "file:A new\n"}};
  const std::vector<Case> cases = {
      {"own resource first",
       {{"resA/fxmanifest.lua", "A 1.1\n"},
        {"resA/client.lua", "A new\n"},
        {"resB/fxmanifest.lua", "B\n"},
        {"resB/client.lua", "B client\n"}},
       {"resB/fxmanifest.lua", "resB/client.lua"},
       updated},
      {"other resource first",
       {{"resB/fxmanifest.lua", "B\n"},
        {"resB/client.lua", "B client\n"},
        {"resA/fxmanifest.lua", "A 1.1\n"},
        {"resA/client.lua", "A new\n"}},
       {"resB/fxmanifest.lua", "resB/client.lua"},
       updated},
      {"wrapped, the other in a category",
       {{"pack/[x]/resB/fxmanifest.lua", "B\n"},
        {"pack/[x]/resB/client.lua", "B client\n"},
        {"pack/resA/fxmanifest.lua", "A 1.1\n"},
        {"pack/resA/client.lua", "A new\n"}},
       {"resB/fxmanifest.lua", "resB/client.lua"},
       updated},
      {"the only resource, under another name",
       {{"resA-main/fxmanifest.lua", "A 1.1\n"}, {"resA-main/client.lua", "A new\n"}},
       {},
       updated},
      {"a manifest inside the script is part of it",
       {{"resA/fxmanifest.lua", "A 1.1\n"}, {"resA/client.lua", "A new\n"}, {"resA/inner/fxmanifest.lua", "I\n"}},
       {},
       {{"fxmanifest.lua", "file:A 1.1\n"},
        {"client.lua", "file:A new\n"},
        {"inner", "folder"},
        {"inner/fxmanifest.lua", "file:I\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reinstalls resA at 1.0.0 with its old client.lua, so the snapshot reflects only
    // this case's update.
    fs::remove_all(installed);
    test::write_file(installed, "fxmanifest.lua", "version '1.0.0'\n");
    test::write_file(installed, "client.lua", "installed A\n");
    test::ZipWriter writer;
    for (const auto& [name, content] : c.members) writer.add_file(name, content);
    const fs::path zip = root() / "multi.zip";
    writer.write(zip);
    const json args = {{"serverPath", server().string()},
                       {"zipPath", zip.string()},
                       {"manifest", test::update_manifest("resA", "1.1.0", json::array(), true)}};

    // The same arguments go to plan_update and then to apply_update. Both replies must list the
    // foreign members in archive order, as Pending, with the resB detail.
    const json plan = ok("plan_update", args);
    const json applied = ok("apply_update", args);
    for (const json* reply : {&plan, &applied}) {
      std::vector<std::string> foreign;
      for (const json& a : (*reply)["actions"]) {
        if (a["detail"] != skipped_b) continue;
        EXPECT_EQ(a["status"], "Pending") << a.dump();
        // Paths come without the wrapping pack/[x]/ folders, as the wrapped case expects plain
        // resB/ paths.
        foreign.push_back(a["path"]);
      }
      EXPECT_EQ(foreign, c.foreign) << reply->dump();
    }
    // Applying counts each foreign member as skipped and none as failed.
    EXPECT_EQ(applied["skipped"], c.foreign.size()) << applied.dump();
    EXPECT_EQ(applied["failed"], 0) << applied.dump();
    EXPECT_EQ(applied["success"], true) << applied.dump();
    // The count of updated files is the snapshot's entry count minus the inner folder's own entry:
    // 2 for most cases, 4 - 1 = 3 for the nested-manifest case.
    EXPECT_EQ(applied["message"], "Update applied successfully. " +
                                      std::to_string(c.after.size() - (c.after.contains("inner") ? 1 : 0)) +
                                      " files updated.");
    EXPECT_EQ(test::snapshot_tree(installed), c.after);
    // The other resource is not installed beside resA either.
    EXPECT_FALSE(fs::exists(resources() / "[shop]" / "resB"));
  }
}

}  // namespace
}  // namespace kestravon
