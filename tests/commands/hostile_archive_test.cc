// Archives built to make a command do unbounded work, through the command
// handler: each is refused, and nothing lands in the server folder.
#include <filesystem>
#include <string>

#include "commands/command_fixture.h"
#include "support/file_tree.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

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
    const std::string text(1u << 20, 'x');
    test::ZipWriter writer;
    writer.add_file("myscript/fxmanifest.lua", "version '1.1.0'\n");
    writer.add_file("myscript/f0.lua", text, test::ZipMethod::Deflate);
    for (int i = 1; i < 30; ++i) {
      test::ZipEntrySpec alias;
      alias.name = "myscript/f" + std::to_string(i) + ".lua";
      alias.content = text;
      alias.method = test::ZipMethod::Deflate;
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
  const std::string reason = "invalid Zip archive: Overlapped components (possible zip bomb)";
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
    EXPECT_FALSE(fs::exists(script_ / "f1.lua"));
    EXPECT_EQ(test::read_text(script_ / "f0.lua"), "-- installed\n");
  }
}

}  // namespace
}  // namespace kestravon
