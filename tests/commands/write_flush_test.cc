// Which flushes each command that writes an owner's file makes, through the
// command handler: every file is flushed before it takes its name, and each
// folder that gained names once after, whatever the number of files placed.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "platform/fs/whole_file.h"
#include "support/file_tree.h"
#include "support/flush_trace.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class WriteFlushes : public test::CommandFixture {
 protected:
  fs::path script() const { return resources() / "[shop]" / "myres"; }
  fs::path zip() const { return root() / "update.zip"; }
  fs::path trace_dir() const { return root() / "trace"; }

  void reset() {
    fs::remove_all(script());
    test::write_file(script(), "fxmanifest.lua", "version '1.0.0'\n");
    test::write_file(script(), "client.lua", "old client\n");
    test::write_file(script(), "config.lua", "Config = {} -- custom\n");
    test::write_file(script(), "config.lua.kestravon-new", "Config = { new = true }\n");
    test::ZipWriter writer;
    writer.add_file("myres/fxmanifest.lua", "version '1.1.0'\n");
    writer.add_file("myres/client.lua", "new client\n");
    writer.add_file("myres/sub/extra.lua", "new extra\n");
    writer.write(zip());
  }

  // The trace with paths shortened: below the script folder relative to it
  // ("." for the folder itself), a temporary name as "TMP", a work folder's
  // file as "work:NAME"; the backup store's flushes are left out.
  std::vector<std::string> shortened(const std::vector<std::string>& lines) const {
    std::vector<std::string> out;
    const std::string cache = (root() / "cache").string();
    const std::string backups = (root() / "appdata").string();
    for (const std::string& line : lines) {
      const std::size_t space = line.find(' ');
      const std::string kind = line.substr(0, space);
      fs::path path = line.substr(space + 1);
      std::string shown = path.string();
      if (kestravon::fs::is_temporary_name(path.filename().string())) path = path.parent_path() / "TMP";
      if (shown.starts_with(cache)) {
        shown = "work:" + path.filename().string();
      } else if (const fs::path rel = path.lexically_relative(script());
                 !rel.empty() && !rel.string().starts_with("..")) {
        shown = rel.string();
      } else if (shown.starts_with(backups)) {
        const fs::path settings = path.lexically_relative(root() / "appdata");
        if (settings.string().find("backups") != std::string::npos) continue;
        shown = "appdata/" + settings.string();
      }
      out.push_back(kind + " " + shown);
    }
    return out;
  }
};

TEST_F(WriteFlushes, EachFileBeforeItsRenameAndEachFolderOnceAfter) {
  const json manifest =
      test::update_manifest("myres", "1.1.0", json::array({"fxmanifest.lua", "client.lua", "sub/extra.lua"}), false);
  struct Case {
    const char* name;
    std::string command;
    std::function<json()> args;
    std::vector<std::string> flushes;
  };
  const std::vector<Case> cases = {
      {"apply",
       "apply_update",
       [&] {
         return json{{"serverPath", server().string()}, {"zipPath", zip().string()}, {"manifest", manifest}};
       },
       // Everything below the work folder is flushed before the first move;
       // the folders once at the end.
       {"file-system work:files", "folder .", "folder sub"}},
      {"foreign apply",
       "alien_apply",
       [&] {
         return json{{"serverPath", server().string()},
                     {"zipPath", zip().string()},
                     {"selectedFiles", {"fxmanifest.lua", "client.lua", "sub/extra.lua"}},
                     {"mergedConfigs", json::object()},
                     {"resourceFolders", {"myres"}}};
       },
       // Everything below the work folder is flushed before the first move,
       // the new folder going in whole among them; the folder once at the end.
       {"file-system work:files", "folder ."}},
      {"merged write",
       "write_merged_config",
       [&] {
         return json{{"serverPath", server().string()},
                     {"scriptSlug", "myres"},
                     {"filePath", "config.lua"},
                     {"mergedContent", "Config = {} -- custom, merged\n"}};
       },
       // The safety copy, then the merged file.
       {"file TMP", "folder .", "file TMP", "folder ."}},
      {"conflict resolution",
       "resolve_conflict",
       [&] {
         return json{{"originalPath", (script() / "config.lua").string()},
                     {"newPath", (script() / "config.lua.kestravon-new").string()},
                     {"action", "accept_new"}};
       },
       {"file TMP", "folder ."}},
      {"settings",
       "save_config",
       [&] {
         return json{{"cfg", ok("get_config", json::object())}};
       },
       {"file appdata/Kestravon/TMP", "folder appdata/Kestravon"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    const json args = c.args();
    const test::FlushTrace trace(root());
    const std::optional<Reply> reply = invoke_handler(c.command, Payload(args));
    ASSERT_TRUE(reply && reply->resolved) << (reply ? reply->body.substr(0, 400) : "not handled");
    const std::vector<std::string> lines = shortened(trace.lines());
    EXPECT_EQ(lines, c.flushes);
  }
}

}  // namespace
}  // namespace kestravon
