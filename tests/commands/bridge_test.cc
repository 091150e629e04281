// The bridge contract: names, argument extraction in table order with the
// exact failure texts, and the reply forms, through invoke_handler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "backups/backup_store.h"
#include "commands/invoke_handler.h"
#include "conflicts/config_diff.h"
#include "conflicts/conflict_files.h"
#include "lib/json_forms.h"
#include "scanner/resources_dir.h"
#include "scanner/scan.h"
#include "support/file_tree.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"
#include "zip_ops/analyze.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override { env_.set("APPDATA", scratch_.path().string()); }

  static Reply call(std::string_view command, const char* args_json) {
    return call(command, Payload(json::parse(args_json)));
  }
  static Reply call(std::string_view command, const Payload& payload) {
    auto reply = invoke_handler(command, payload);
    EXPECT_TRUE(reply) << command << " was not handled";
    return reply.value_or(Reply{});
  }
  fs::path missing(const char* name) const { return scratch_.path() / "missing" / name; }
  fs::path config_file() const { return scratch_.path() / "Kestravon" / "config.json"; }

  test::ScratchDir scratch_;
  test::ScopedEnv env_;
};

TEST_F(Bridge, UnknownNamesAreNotHandled) {
  for (const char* name : {"scan_resource", "scan_resources ", "Scan_resources", "get", "",
                           "validate_server_directoryx", "abcdefghijklmnopqrstuvwxyz0123", "list_backup"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(invoke_handler(name, Payload(json::object())));
  }
  EXPECT_EQ(command_not_found("scan_resource"), "Command scan_resource not found");
}

TEST_F(Bridge, EveryCommandNameIsHandled) {
  // With a bytes payload every command that takes arguments stops at its first
  // one, so this touches nothing.
  const char* names[] = {"save_config",         "validate_server_directory",
                         "scan_resources",      "analyze_zip",
                         "create_backup",       "restore_backup",
                         "list_backups",        "delete_backup",
                         "download_update",     "plan_update",
                         "apply_update",        "alien_analyze",
                         "alien_apply",         "read_config_diff",
                         "write_merged_config", "scan_conflicts",
                         "resolve_conflict"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const auto reply = invoke_handler(name, Payload(RawBytes{{1, 2, 3}}));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->resolved);
    EXPECT_NE(reply->body.find("but the IPC call used a bytes payload"), std::string::npos) << reply->body;
  }
  EXPECT_TRUE(call("get_config", Payload(RawBytes{})).resolved);
  EXPECT_TRUE(call("cleanup_downloads", Payload(RawBytes{})).resolved);
}

TEST_F(Bridge, ArgumentFailuresAreExact) {
  struct Case {
    const char* command;
    const char* args;
    std::string message;
  };
  const Case cases[] = {
      {"scan_resources", "{}",
       "invalid args `serverPath` for command `scan_resources`: command scan_resources missing required key "
       "serverPath"},
      {"scan_resources", R"({"server_path":"/s"})",
       "invalid args `serverPath` for command `scan_resources`: command scan_resources missing required key "
       "serverPath"},
      {"scan_resources", R"({"ServerPath":"/s"})",
       "invalid args `serverPath` for command `scan_resources`: command scan_resources missing required key "
       "serverPath"},
      {"scan_resources", R"(["/s"])",
       "invalid args `serverPath` for command `scan_resources`: command scan_resources missing required key "
       "serverPath"},
      {"scan_resources", "null",
       "invalid args `serverPath` for command `scan_resources`: command scan_resources missing required key "
       "serverPath"},
      {"scan_resources", R"({"serverPath":null})",
       "invalid args `serverPath` for command `scan_resources`: invalid type: null, expected a string"},
      {"validate_server_directory", R"({"path":5})",
       "invalid args `path` for command `validate_server_directory`: invalid type: integer `5`, expected a string"},
      {"analyze_zip", R"({"zipPath":-2.5})",
       "invalid args `zipPath` for command `analyze_zip`: invalid type: floating point `-2.5`, expected a string"},
      {"analyze_zip", R"({"zipPath":true})",
       "invalid args `zipPath` for command `analyze_zip`: invalid type: boolean `true`, expected a string"},
      {"analyze_zip", R"({"zipPath":["a"]})",
       "invalid args `zipPath` for command `analyze_zip`: invalid type: sequence, expected a string"},
      {"analyze_zip", R"({"zipPath":{}})",
       "invalid args `zipPath` for command `analyze_zip`: invalid type: map, expected a string"},
      {"create_backup", R"({"scriptSlug":1,"reason":2})",
       "invalid args `scriptPath` for command `create_backup`: command create_backup missing required key scriptPath"},
      {"create_backup", R"({"scriptPath":"/p","scriptSlug":"s","reason":null})",
       "invalid args `reason` for command `create_backup`: invalid type: null, expected a string"},
      {"list_backups", R"({"scriptSlug":5})",
       "invalid args `scriptSlug` for command `list_backups`: invalid type: integer `5`, expected a string"},
      {"download_update", R"({"version":"1.0"})",
       "invalid args `scriptSlug` for command `download_update`: command download_update missing required key "
       "scriptSlug"},
      {"download_update", R"({"scriptSlug":"a","version":[]})",
       "invalid args `version` for command `download_update`: invalid type: sequence, expected a string"},
      {"alien_apply", R"({"serverPath":"/s","zipPath":"/z","mergedConfigs":5,"resourceFolders":5})",
       "invalid args `selectedFiles` for command `alien_apply`: command alien_apply missing required key "
       "selectedFiles"},
      {"alien_apply", R"({"serverPath":"/s","zipPath":"/z","selectedFiles":"a.lua"})",
       "invalid args `selectedFiles` for command `alien_apply`: invalid type: string \"a.lua\", expected a sequence"},
      {"alien_apply", R"({"serverPath":"/s","zipPath":"/z","selectedFiles":["a",1]})",
       "invalid args `selectedFiles` for command `alien_apply`: invalid type: integer `1`, expected a string"},
      {"alien_apply", R"({"serverPath":"/s","zipPath":"/z","selectedFiles":null})",
       "invalid args `selectedFiles` for command `alien_apply`: invalid type: null, expected a sequence"},
      {"alien_apply", R"({"serverPath":"/s","zipPath":"/z","selectedFiles":[],"mergedConfigs":[]})",
       "invalid args `mergedConfigs` for command `alien_apply`: invalid type: sequence, expected a map"},
      {"alien_apply", R"({"serverPath":"/s","zipPath":"/z","selectedFiles":[],"mergedConfigs":{"a":"x","b":false}})",
       "invalid args `mergedConfigs` for command `alien_apply`: invalid type: boolean `false`, expected a string"},
      {"alien_apply", R"({"serverPath":"/s","zipPath":"/z","selectedFiles":[],"mergedConfigs":null})",
       "invalid args `mergedConfigs` for command `alien_apply`: invalid type: null, expected a map"},
      {"alien_apply", R"({"serverPath":"/s","zipPath":"/z","selectedFiles":[],"mergedConfigs":{}})",
       "invalid args `resourceFolders` for command `alien_apply`: command alien_apply missing required key "
       "resourceFolders"},
      {"write_merged_config", R"({"serverPath":"/s","scriptSlug":"g","filePath":"c.lua"})",
       "invalid args `mergedContent` for command `write_merged_config`: command write_merged_config missing required "
       "key mergedContent"},
      {"resolve_conflict", R"({"originalPath":"/a","newPath":"/b","action":"merge","mergedContent":5})",
       "invalid args `mergedContent` for command `resolve_conflict`: invalid type: integer `5`, expected a string"},
      {"plan_update", R"({"serverPath":"/s","zipPath":"/z"})",
       "invalid args `manifest` for command `plan_update`: command plan_update missing required key manifest"},
      {"apply_update", R"({"serverPath":"/s","manifest":{}})",
       "invalid args `zipPath` for command `apply_update`: command apply_update missing required key zipPath"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    const Reply reply = call(c.command, c.args);
    EXPECT_FALSE(reply.resolved);
    EXPECT_EQ(reply.body, json_string(c.message));
  }
}

TEST_F(Bridge, BytesPayloadNamesTheFirstArgument) {
  const Reply reply = call("read_config_diff", Payload(RawBytes{{'{', '}'}}));
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(reply.body, json_string("invalid args `serverPath` for command `read_config_diff`: command "
                                    "read_config_diff expected a value for key serverPath but the IPC call used a "
                                    "bytes payload"));
}

TEST_F(Bridge, ManifestIsReadBeforeAnythingElse) {
  const std::string server = (scratch_.path() / "server").string();
  struct Case {
    const char* manifest;
    std::string message;
  };
  const Case cases[] = {
      {"null", "Invalid manifest: invalid type: null, expected struct UpdateManifest"},
      {"7", "Invalid manifest: invalid type: integer `7`, expected struct UpdateManifest"},
      {R"("{\"script_slug\":\"a\"}")",
       R"(Invalid manifest: invalid type: string "{\"script_slug\":\"a\"}", expected struct UpdateManifest)"},
      {"{}", "Invalid manifest: missing field `script_slug`"},
      {R"({"script_slug":"a","previous_version":"1","new_version":"2","changed_files":[],"protected_files":[],)"
       R"("sql_required":1})",
       "Invalid manifest: invalid type: integer `1`, expected a boolean"},
      {R"(["a","1","2",[],[],false,[]])",
       "Invalid manifest: invalid length 7, expected struct UpdateManifest with 8 elements"},
      {R"(["a","1","2",[],[],false,[],true,0])",
       "Invalid manifest: invalid length 9, expected fewer elements in array"},
  };
  for (const char* command : {"plan_update", "apply_update"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(command) + " " + c.manifest);
      const json args = {{"serverPath", server}, {"zipPath", server + "/u.zip"}, {"manifest", json::parse(c.manifest)}};
      const Reply reply = call(command, Payload(args));
      EXPECT_FALSE(reply.resolved);
      EXPECT_EQ(reply.body, json_string(c.message));
    }
  }
  // Nothing was looked up or backed up.
  EXPECT_FALSE(fs::exists(scratch_.path() / "Kestravon"));
}

TEST_F(Bridge, ConfigRoundTrip) {
  EXPECT_EQ(call("get_config", "{}").body,
            R"({"server_path":null,"backup_path":null,"auto_backup":true,"max_backups":10})");
  EXPECT_FALSE(fs::exists(config_file()));

  const Reply saved =
      call("save_config", R"({"cfg":{"server_path":"C:\\FXServer","auto_backup":false,"max_backups":3}})");
  EXPECT_TRUE(saved.resolved);
  EXPECT_EQ(saved.body, "null");
  EXPECT_EQ(test::read_text(config_file()),
            "{\n  \"server_path\": \"C:\\\\FXServer\",\n  \"backup_path\": null,\n  \"auto_backup\": false,\n"
            "  \"max_backups\": 3\n}");
  EXPECT_EQ(call("get_config", "{}").body,
            R"({"server_path":"C:\\FXServer","backup_path":null,"auto_backup":false,"max_backups":3})");

  EXPECT_EQ(call("save_config", R"({"cfg":[null,"/b",true,10]})").body, "null");
  EXPECT_EQ(call("get_config", "{}").body,
            R"({"server_path":null,"backup_path":"/b","auto_backup":true,"max_backups":10})");
}

TEST_F(Bridge, RejectedConfigLeavesTheFileAsItWas) {
  ASSERT_EQ(call("save_config", R"({"cfg":{"auto_backup":true,"max_backups":5}})").body, "null");
  const std::string before = test::read_text(config_file());
  struct Case {
    const char* cfg;
    std::string cause;
  };
  const Case cases[] = {
      {R"({"auto_backup":true,"max_backups":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"auto_backup":true,"max_backups":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"auto_backup":true,"max_backups":10.5})", "invalid type: floating point `10.5`, expected u32"},
      {R"({"server_path":"/s"})", "missing field `auto_backup`"},
      {R"([null,null,true])", "invalid length 3, expected struct AppConfig with 4 elements"},
      {R"("cfg")", "invalid type: string \"cfg\", expected struct AppConfig"},
      {"null", "invalid type: null, expected struct AppConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg);
    const Reply reply = call("save_config", Payload(json{{"cfg", json::parse(c.cfg)}}));
    EXPECT_FALSE(reply.resolved);
    EXPECT_EQ(reply.body, json_string("invalid args `cfg` for command `save_config`: " + c.cause));
    EXPECT_EQ(test::read_text(config_file()), before);
  }
}

TEST_F(Bridge, OptionalArgumentsMayBeMissingOrNull) {
  for (const char* args : {"{}", R"({"scriptSlug":null})", "[]"}) {
    SCOPED_TRACE(args);
    const Reply reply = call("list_backups", args);
    EXPECT_TRUE(reply.resolved);
    EXPECT_EQ(reply.body, R"({"backups":[],"total_size":0})");
  }
}

TEST_F(Bridge, CleanupRepliesABareNumber) {
  const Reply reply = call("cleanup_downloads", "{}");
  EXPECT_TRUE(reply.resolved);
  ASSERT_FALSE(reply.body.empty());
  EXPECT_EQ(reply.body.find_first_not_of("0123456789"), std::string::npos) << reply.body;
}

// The reply of each command is its operation's answer in the command's form:
// the same operation called directly, encoded by hand, must give the same text.
TEST_F(Bridge, RepliesCarryTheOperationsAnswers) {
  const std::string nowhere = missing("server").string();
  const std::string zip = missing("u.zip").string();
  const auto encode_text = [](const std::expected<std::string, std::string>& r) {
    return r ? json_string(*r) : json_string(r.error());
  };
  const auto encode_keyed = [](const std::expected<KeyedObject, std::string>& r) {
    return r ? write_compact(*r) : json_string(r.error());
  };
  struct Case {
    const char* command;
    json args;
    std::string expected;
  };
  const auto resolved = resolve_resources_dir(nowhere);
  const auto analysis = analyze_zip(zip);
  const auto scan = scan_server(nowhere);
  const Case cases[] = {
      {"validate_server_directory", {{"path", nowhere}}, encode_text(resolved)},
      {"scan_resources", {{"serverPath", nowhere}}, scan ? to_compact_json(*scan) : json_string(scan.error())},
      {"analyze_zip", {{"zipPath", zip}}, analysis ? to_compact_json(*analysis) : json_string(analysis.error())},
      {"alien_analyze", {{"serverPath", nowhere}, {"zipPath", zip}, {"scriptSlug", 5 /* checked below */}}, ""},
      {"scan_conflicts", {{"serverPath", nowhere}}, encode_keyed(scan_conflicts(nowhere))},
      {"read_config_diff",
       {{"serverPath", nowhere}, {"zipPath", zip}, {"filePath", "garage/config.lua"}},
       encode_keyed(read_config_diff(nowhere, zip, "garage/config.lua"))},
  };
  for (const auto& c : cases) {
    if (c.expected.empty()) continue;
    SCOPED_TRACE(c.command);
    EXPECT_EQ(call(c.command, Payload(c.args)).body, c.expected);
  }
  // alien_analyze answers the folder resolution's failure first.
  ASSERT_FALSE(resolved) << "a missing folder should not resolve";
  const Reply alien =
      call("alien_analyze", Payload(json{{"serverPath", nowhere}, {"zipPath", zip}, {"scriptSlug", "x"}}));
  EXPECT_FALSE(alien.resolved);
  EXPECT_EQ(alien.body, json_string(resolved.error()));
  // scriptSlug must still be text.
  EXPECT_EQ(call("alien_analyze", Payload(json{{"serverPath", nowhere}, {"zipPath", zip}, {"scriptSlug", 5}})).body,
            json_string("invalid args `scriptSlug` for command `alien_analyze`: invalid type: integer `5`, expected a "
                        "string"));
}

TEST_F(Bridge, DeepPayloadsDoNotExhaustTheStack) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Moved, not copied: copying a JSON value recurses.
  const Reply reply =
      call("plan_update",
           Payload(json::parse(R"({"serverPath":"/s","zipPath":"/z","manifest":{"changelog":)" + deep + "}}")));
  EXPECT_EQ(reply.body, json_string("Invalid manifest: missing field `script_slug`"));
  const Reply config = call("save_config", Payload(json::parse(R"({"cfg":)" + deep + "}")));
  EXPECT_EQ(config.body, json_string("invalid args `cfg` for command `save_config`: invalid type: sequence, expected a "
                                     "string"));
}

}  // namespace
}  // namespace kestravon
