// A manifest-driven update from end to end through the command handler: plan,
// apply, then list the conflict files and settle each one with another action.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/invoke_handler.h"
#include "support/file_tree.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives each test its own scratch folder, and points APPDATA, TMPDIR and XDG_CACHE_HOME into it.
// backup_count then reads the backups under that APPDATA, so a test can see whether a command made
// one.
class UpdaterFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root() / "appdata");
    fs::create_directories(root() / "tmp");
    env_.set("APPDATA", (root() / "appdata").string());
    env_.set("TMPDIR", (root() / "tmp").string());
    env_.set("XDG_CACHE_HOME", (root() / "cache").string());

    // The script sits at server/resources/[scripts]/myscript. The three files with local edits
    // (config.lua, settings.lua, config/Makefile) are the three the flow test later finds as
    // conflicts.
    script_ = root() / "server" / "resources" / "[scripts]" / "myscript";
    test::write_file(script_, "fxmanifest.lua", "version '1.0.0'\n");
    test::write_file(script_, "config.lua", "Config.Price = 5 -- custom\n");
    test::write_file(script_, "settings.lua", "Settings.Lang = 'de' -- MODIFIED\n");
    test::write_file(script_, "config/Makefile", "all: -- edited\n");
    test::write_file(script_, "client/main.lua", "print('v1')\n");
    test::write_file(script_, "server/sv.lua", "-- old\n");

    archive_ = root() / "update.zip";
    // Eight members, all under myscript/. client/main.lua is the only one written with Deflate.
    // enc.lua is built with an explicit length of 12 because a plain literal would stop at the
    // first NUL byte.
    test::ZipWriter()
        .add_file("myscript/fxmanifest.lua", "version '1.1.0'\n")
        .add_file("myscript/config.lua", "Config.Price = 6\n")
        .add_file("myscript/settings.lua", "Settings.Lang = 'en'\n")
        .add_file("myscript/config/Makefile", "all: build\n")
        .add_file("myscript/client/main.lua", "print('v2')\n", test::ZipMethod::Deflate)
        .add_file("myscript/server/sv.lua", "-- new\n")
        .add_file("myscript/client/enc.lua", std::string("CFX\0\0\0sealed", 12))
        .add_file("myscript/sql/update.sql", "ALTER TABLE t ADD c INT;\n")
        .write(archive_);
  }

  fs::path root() const { return scratch_.path(); }

  // changed_files is empty, protected_files and sql_files are arrays, and force_replace is
  // present. The shape test breaks these on purpose by dropping force_replace and turning
  // protected_files into a string.
  json manifest(bool force_replace = false) const {
    return json{{"script_slug", "myscript"},       {"previous_version", "1.0.0"},          {"new_version", "1.1.0"},
                {"changed_files", json::array()},  {"protected_files", {"server/sv.lua"}}, {"sql_required", true},
                {"sql_files", {"sql/update.sql"}}, {"force_replace", force_replace}};
  }

  // serverPath is the folder above resources. plan_update and apply_update take the same three
  // arguments.
  json update_args(json manifest_value) const {
    return json{{"serverPath", (root() / "server").string()},
                {"zipPath", archive_.string()},
                {"manifest", std::move(manifest_value)}};
  }

  // The resolved reply parsed, or a test failure.
  json ok(std::string_view command, const json& args) {
    // If there is no reply this returns a null json, so callers that check is_object() fail there.
    // Parsing with exceptions off turns a body that is not JSON into a discarded value instead of
    // throwing.
    std::optional<Reply> reply = invoke_handler(command, Payload(args));
    EXPECT_TRUE(reply.has_value()) << command;
    if (!reply) return {};
    EXPECT_TRUE(reply->resolved) << command << ": " << reply->body;
    return json::parse(reply->body, nullptr, false);
  }

  // The rejection message, or a test failure.
  std::string refused(std::string_view command, const json& args) {
    // Returns the message when the body parses as a JSON string. Otherwise it returns the raw
    // body, so a failed comparison still shows what came back.
    std::optional<Reply> reply = invoke_handler(command, Payload(args));
    EXPECT_TRUE(reply.has_value()) << command;
    if (!reply) return {};
    EXPECT_FALSE(reply->resolved) << command << ": " << reply->body;
    const json message = json::parse(reply->body, nullptr, false);
    return message.is_string() ? message.get<std::string>() : reply->body;
  }

  // Uses the error_code overloads, so a backups folder that was never made counts as 0 instead of
  // throwing.
  std::size_t backup_count() const {
    std::error_code ec;
    const fs::path dir = root() / "appdata" / "Kestravon" / "backups";
    std::size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  }

  test::ScratchDir scratch_;
  test::ScopedEnv env_;
  fs::path script_;
  fs::path archive_;
};

// Runs plan, apply, scan, then one resolve of each kind. The files are checked after every step,
// and the plan is checked to change nothing.
TEST_F(UpdaterFlowTest, PlanApplyScanAndResolveEachAction) {
  const json plan = ok("plan_update", update_args(manifest()));
  ASSERT_TRUE(plan.is_object());
  EXPECT_EQ(plan["conflict_count"], 3);
  EXPECT_EQ(plan["escrow_count"], 2);  // sealed by content, and listed
  EXPECT_EQ(plan["sql_count"], 1);
  EXPECT_EQ(plan["actions"][0], (json{{"path", "fxmanifest.lua"},
                                      {"action", "Replace"},
                                      {"status", "Pending"},
                                      {"detail", "fxmanifest.lua — will be updated"}}));
  EXPECT_EQ(test::read_text(script_ / "client" / "main.lua"), "print('v1')\n");

  const json applied = ok("apply_update", update_args(manifest()));
  ASSERT_TRUE(applied.is_object());
  EXPECT_EQ(applied["success"], true);
  // 5 applied plus 3 conflicts accounts for all 8 archive members.
  EXPECT_EQ(applied["applied"], 5);
  EXPECT_EQ(applied["conflicts"], 3);
  EXPECT_EQ(applied["message"], "Update applied with 3 conflict(s). Review .kestravon-new files to merge manually.");
  EXPECT_EQ(test::read_text(script_ / "server" / "sv.lua"), "-- new\n");
  EXPECT_EQ(test::read_text(script_ / "client" / "enc.lua"), std::string("CFX\0\0\0sealed", 12));
  EXPECT_EQ(test::read_text(script_ / "sql" / "update.sql"), "ALTER TABLE t ADD c INT;\n");

  const json list = ok("scan_conflicts", json{{"serverPath", (root() / "server").string()}});
  ASSERT_TRUE(list.is_object());
  ASSERT_EQ(list["total"], 3);
  // Keyed by rel_path, so the checks below do not depend on the order scan_conflicts lists them
  // in.
  json by_rel;
  for (const json& entry : list["conflicts"]) {
    EXPECT_EQ(entry["script_slug"], "myscript");
    by_rel[entry["rel_path"].get<std::string>()] = entry;
  }
  ASSERT_TRUE(by_rel.contains("config.lua"));
  ASSERT_TRUE(by_rel.contains("settings.lua"));
  ASSERT_TRUE(by_rel.contains("config/Makefile"));
  EXPECT_EQ(by_rel["config/Makefile"]["original_path"], (script_ / "config" / "Makefile").string());
  EXPECT_EQ(by_rel["config/Makefile"]["new_content"], "all: build\n");
  EXPECT_EQ(by_rel["config.lua"]["diff_count"], 2);

  auto resolve_args = [](const json& entry, const char* action) {
    return json{{"originalPath", entry["original_path"]}, {"newPath", entry["new_path"]}, {"action", action}};
  };

  json keep = resolve_args(by_rel["config.lua"], "keep_mine");
  EXPECT_EQ(ok("resolve_conflict", keep), "Kept your version — conflict file removed");
  EXPECT_EQ(test::read_text(script_ / "config.lua"), "Config.Price = 5 -- custom\n");
  // The first keep_mine removed the conflict file, so the same request is now refused.
  EXPECT_EQ(refused("resolve_conflict", keep), "Conflict file not found — may have already been resolved");

  EXPECT_EQ(ok("resolve_conflict", resolve_args(by_rel["settings.lua"], "accept_new")),
            "Accepted developer version — original replaced");
  EXPECT_EQ(test::read_text(script_ / "settings.lua"), "Settings.Lang = 'en'\n");

  json merge = resolve_args(by_rel["config/Makefile"], "merge");
  // A null mergedContent is refused before the real merge is tried with the same pair.
  merge["mergedContent"] = nullptr;
  EXPECT_EQ(refused("resolve_conflict", merge), "No merged content provided");
  merge["mergedContent"] = "all: build -- edited\n";
  EXPECT_EQ(ok("resolve_conflict", merge), "Merged content written — conflict resolved");
  EXPECT_EQ(test::read_text(script_ / "config" / "Makefile"), "all: build -- edited\n");
  // Checks that no stray "Makefile." file is left beside the merged one.
  EXPECT_FALSE(fs::exists(script_ / "config" / "Makefile."));

  // With all three pairs settled, a fresh scan finds nothing.
  EXPECT_EQ(ok("scan_conflicts", json{{"serverPath", (root() / "server").string()}}),
            (json{{"conflicts", json::array()}, {"total", 0}}));
}

// Five bad manifests: an array, a string, null, one missing a field, and one with a field of the
// wrong type. Each is sent to both commands, and afterwards no backup exists and config.lua is
// unchanged.
TEST_F(UpdaterFlowTest, ManifestOfAWrongShapeIsRefusedBeforeAnythingIsTouched) {
  json missing_field = manifest();
  missing_field.erase("force_replace");
  json wrong_type = manifest();
  wrong_type["protected_files"] = "server/sv.lua";
  const json shapes[] = {json::array(), json("myscript"), json(nullptr), missing_field, wrong_type};
  for (const char* command : {"plan_update", "apply_update"}) {
    for (const json& shape : shapes) {
      SCOPED_TRACE(std::string(command) + " " + shape.dump());
      const std::string message = refused(command, update_args(shape));
      // rfind with position 0 only matches at the start, so this checks the message begins with
      // the prefix.
      EXPECT_EQ(message.rfind("Invalid manifest: ", 0), 0u) << message;
    }
  }
  EXPECT_EQ(backup_count(), 0u);
  EXPECT_EQ(test::read_text(script_ / "config.lua"), "Config.Price = 5 -- custom\n");
}

// Three pairs that each fail differently: a conflict file matched with the wrong original, the
// same path given twice, and a new path that climbs out of the server.
TEST_F(UpdaterFlowTest, ResolveRefusesPathsThatAreNoConflictPair) {
  ASSERT_TRUE(ok("apply_update", update_args(manifest())).is_object());
  const std::string conflict = (script_ / "config.lua.kestravon-new").string();
  const json pairs[] = {
      {{"originalPath", (script_ / "client" / "main.lua").string()}, {"newPath", conflict}},
      {{"originalPath", (script_ / "config.lua").string()}, {"newPath", (script_ / "config.lua").string()}},
      {{"originalPath", (root() / "outside.lua").string()},
       {"newPath", (script_ / ".." / ".." / ".." / ".." / "outside.lua.kestravon-new").string()}},
  };
  // args is taken by value so each copy can get its action added.
  for (json args : pairs) {
    SCOPED_TRACE(args.dump());
    args["action"] = "accept_new";
    const std::string message = refused("resolve_conflict", args);
    // For the third pair, script_ is four levels below root(): server, resources, [scripts],
    // myscript. So the four ".." resolve newPath to root()/outside.lua.kestravon-new, which
    // matches outside.lua by name but lies outside the server.
    EXPECT_NE(message.find("not a conflict pair"), std::string::npos) << message;
  }
  // None of the refusals changed anything: main.lua keeps the applied v2, config.lua keeps the
  // local edit, the conflict file stays, and nothing is written outside.
  EXPECT_EQ(test::read_text(script_ / "client" / "main.lua"), "print('v2')\n");
  EXPECT_EQ(test::read_text(script_ / "config.lua"), "Config.Price = 5 -- custom\n");
  EXPECT_TRUE(fs::exists(conflict));
  EXPECT_FALSE(fs::exists(root() / "outside.lua"));
}

}  // namespace
}  // namespace kestravon
