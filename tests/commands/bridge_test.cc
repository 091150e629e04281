// The bridge contract: names, argument extraction in table order with the
// exact failure texts, and the reply forms, through invoke_handler.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "commands/invoke_handler.h"
#include "lib/json_forms.h"
#include "support/file_tree.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Shared fixture: each test starts with a new scratch folder, and the call helpers turn a command
// that invoke_handler does not handle into a test failure rather than an empty optional, so each
// case can go straight to the reply's resolved flag and body.
class Bridge : public ::testing::Test {
 protected:
  // APPDATA points at the scratch folder before each test, which is why config_file() looks for
  // Kestravon/config.json directly under it and why get_config and list_backups start from an
  // empty state.
  void SetUp() override { env_.set("APPDATA", scratch_.path().string()); }

  // The arguments come as JSON text; json::parse throws on malformed text, so every case string
  // must itself be valid JSON, including "null" and bare arrays.
  static Reply call(std::string_view command, const char* args_json) {
    return call(command, Payload(json::parse(args_json)));
  }
  // When invoke_handler returns no reply, the EXPECT records the failure and a value-initialized
  // Reply is returned, so the calling test keeps running and reports its own mismatches too.
  static Reply call(std::string_view command, const Payload& payload) {
    auto reply = invoke_handler(command, payload);
    EXPECT_TRUE(reply) << command << " was not handled";
    return reply.value_or(Reply{});
  }
  // No test creates the "missing" folder, so any path built here names something that does not
  // exist.
  fs::path missing(const char* name) const { return scratch_.path() / "missing" / name; }
  // The settings file that save_config is expected to write, under the APPDATA set in SetUp.
  fs::path config_file() const { return scratch_.path() / "Kestravon" / "config.json"; }

  test::ScratchDir scratch_;
  test::ScopedEnv env_;
};

// Names are matched exactly. A trailing space, a changed case, the empty string and a long
// unrelated name all give an empty optional rather than a rejecting reply. So do near misses one
// letter away from real commands, such as scan_resource, list_backup and
// validate_server_directoryx.
TEST_F(Bridge, UnknownNamesAreNotHandled) {
  for (const char* name : {"scan_resource", "scan_resources ", "Scan_resources", "get", "",
                           "validate_server_directoryx", "abcdefghijklmnopqrstuvwxyz0123", "list_backup"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(invoke_handler(name, Payload(json::object())));
  }
  // The text for an unknown command follows the pattern "Command <name> not found".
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
  // Each of these commands takes at least one argument, so the raw bytes payload fails at the
  // first key, before any file or folder is touched.
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const auto reply = invoke_handler(name, Payload(RawBytes{{1, 2, 3}}));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->resolved);
    EXPECT_NE(reply->body.find("but the IPC call used a bytes payload"), std::string::npos) << reply->body;
  }
  // get_config and cleanup_downloads read no arguments, so even an empty bytes payload resolves.
  EXPECT_TRUE(call("get_config", Payload(RawBytes{})).resolved);
  EXPECT_TRUE(call("cleanup_downloads", Payload(RawBytes{})).resolved);
}

// Each rejection is an unresolved reply whose body is the JSON-encoded text "invalid args `<key>`
// for command `<command>`: <cause>". The key named is the first argument that fails, in the
// command's own order.
TEST_F(Bridge, ArgumentFailuresAreExact) {
  struct Case {
    const char* command;
    const char* args;
    std::string message;
  };
  // Keys must match the camelCase spelling exactly, and an args value that is an array or null has
  // no keys, so it reports a missing key. A key that is present but null is a type error instead.
  // Order decides which key is named: create_backup names the absent scriptPath even though
  // scriptSlug and reason are also wrong. Lists and maps are checked element by element, as with
  // the integer 1 inside selectedFiles.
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
    // The body is the message as a JSON string, quoted and escaped, which is what json_string
    // produces for the comparison.
    EXPECT_EQ(reply.body, json_string(c.message));
  }
}

// A bytes payload cannot supply any key, so the failure names read_config_diff's first argument,
// serverPath; the bytes "{}" are not read as JSON.
TEST_F(Bridge, BytesPayloadNamesTheFirstArgument) {
  const Reply reply = call("read_config_diff", Payload(RawBytes{{'{', '}'}}));
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(reply.body, json_string("invalid args `serverPath` for command `read_config_diff`: command "
                                    "read_config_diff expected a value for key serverPath but the IPC call used a "
                                    "bytes payload"));
}

// plan_update and apply_update decode the manifest before they use serverPath or zipPath. The
// server folder here is never created, yet every case fails on the manifest alone. The prefix is
// "Invalid manifest:" rather than the "invalid args" form, which covers only a missing manifest
// key.
TEST_F(Bridge, ManifestIsReadBeforeAnythingElse) {
  const std::string server = (scratch_.path() / "server").string();
  struct Case {
    const char* manifest;
    std::string message;
  };
  // The manifest is accepted as an object, or as an array of exactly eight values in field order:
  // seven elements report the expected count, and nine report "fewer elements". A string that
  // holds manifest JSON is not parsed again, and sql_required must be a boolean, not 1.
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
      // serverPath and zipPath are well-typed strings, so only the manifest can cause the refusal.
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
  // Before any save the defaults come back: both paths null, auto_backup true, max_backups 10.
  // Reading them does not create the file, as the next check shows.
  EXPECT_EQ(call("get_config", "{}").body,
            R"({"server_path":null,"backup_path":null,"auto_backup":true,"max_backups":10})");
  EXPECT_FALSE(fs::exists(config_file()));

  // backup_path is left out and the saved file records it as null; save_config's own reply is the
  // JSON null.
  const Reply saved =
      call("save_config", R"({"cfg":{"server_path":"C:\\FXServer","auto_backup":false,"max_backups":3}})");
  EXPECT_TRUE(saved.resolved);
  EXPECT_EQ(saved.body, "null");
  // The file is indented by two spaces, keeps the field order server_path, backup_path,
  // auto_backup, max_backups, escapes the backslash and ends without a newline.
  EXPECT_EQ(test::read_text(config_file()),
            "{\n  \"server_path\": \"C:\\\\FXServer\",\n  \"backup_path\": null,\n  \"auto_backup\": false,\n"
            "  \"max_backups\": 3\n}");
  EXPECT_EQ(call("get_config", "{}").body,
            R"({"server_path":"C:\\FXServer","backup_path":null,"auto_backup":false,"max_backups":3})");

  // The array form is read by position in that same field order, so [null,"/b",true,10] sets
  // backup_path to "/b" and leaves server_path null.
  EXPECT_EQ(call("save_config", R"({"cfg":[null,"/b",true,10]})").body, "null");
  EXPECT_EQ(call("get_config", "{}").body,
            R"({"server_path":null,"backup_path":"/b","auto_backup":true,"max_backups":10})");
}

TEST_F(Bridge, RejectedConfigLeavesTheFileAsItWas) {
  // A valid config is written first, so that each refusal below can be compared against an
  // existing file.
  ASSERT_EQ(call("save_config", R"({"cfg":{"auto_backup":true,"max_backups":5}})").body, "null");
  const std::string before = test::read_text(config_file());
  struct Case {
    const char* cfg;
    std::string cause;
  };
  // max_backups must fit an unsigned 32-bit integer: 4294967296 is 2^32, one past the largest
  // value, -1 is below zero, and 10.5 is refused as floating point. auto_backup may not be left
  // out, the array form needs all four elements, and a string or null is not a config.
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
    // Every refused save leaves the file byte for byte as the first save wrote it.
    EXPECT_EQ(test::read_text(config_file()), before);
  }
}

TEST_F(Bridge, OptionalArgumentsMayBeMissingOrNull) {
  // scriptSlug is optional: absent, explicitly null, or no keys at all (an empty array) all
  // resolve. With the fresh APPDATA there are no backups, so the total size is 0.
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
  // The body holds only digits, a bare non-negative integer rather than an object or a string.
  EXPECT_EQ(reply.body.find_first_not_of("0123456789"), std::string::npos) << reply.body;
}

// Real successful replies, byte for byte: key order, value forms, lists and
// nested records, for a server with one script and an update archive of it.
TEST_F(Bridge, RepliesCarryTheOperationsAnswers) {
  const fs::path server = scratch_.path() / "server";
  // The script sits inside the bracketed category folder [cars]. The scan still finds it, reports
  // its slug as garage and gives the full path through the category.
  const fs::path script = server / "resources" / "[cars]" / "garage";
  test::write_file(script, "fxmanifest.lua", "fx_version 'cerulean'\nname 'Garage'\nversion '1.0.0'\n");
  test::write_file(script, "client.lua", "print('hi')\n");
  test::write_file(script, "config.lua", "Config = {}\nConfig.Slots = 4 -- custom\n");
  // This sibling of config.lua is the pending new version that scan_conflicts pairs with the
  // original. scan_resources counts it among the four files and the config files. alien_analyze
  // lists it as deleted because the archive has no such member.
  test::write_file(script, "config.lua.kestravon-new", "Config = {}\nConfig.Slots = 6\n");
  const fs::path zip = scratch_.path() / "garage.zip";
  // Compared with the installed script, the manifest changes only its version and client.lua is
  // identical but stored deflated. config.lua drops the custom comment and changes 4 to 6, and
  // install.sql is new. The sizes add up to the reported total: 52 + 12 + 29 + 28 = 121.
  test::ZipWriter()
      .add_file("garage/fxmanifest.lua", "fx_version 'cerulean'\nname 'Garage'\nversion '1.1.0'\n")
      .add_file("garage/client.lua", "print('hi')\n", test::ZipMethod::Deflate)
      .add_file("garage/config.lua", "Config = {}\nConfig.Slots = 6\n")
      .add_file("garage/install.sql", "CREATE TABLE cars (id INT);\n")
      .write(zip);
  // The texts below hold the scratch folder as @ (it needs no escaping in JSON).
  const std::string root = scratch_.path().string();
  // The root is spliced into JSON texts unescaped, and @ is its placeholder, so a quote, backslash
  // or @ in it would corrupt the expected strings.
  ASSERT_EQ(root.find_first_of("\"\\@"), std::string::npos) << root;
  const auto with_root = [&](std::string text) {
    // Each search resumes just past the root it inserted, so new text is never rescanned: "@/a@"
    // with root "/r" becomes "/r/a/r".
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + root.size()))
      text.replace(at, 1, root);
    return text;
  };
  const std::string s = server.string();
  const std::string z = zip.string();
  struct Case {
    const char* command;
    json args;
    const char* expected;
  };
  // fxmanifest.lua is 52 bytes on both sides yet counts as modified, so files are compared by
  // content, not size. The local config.lua, at 39 bytes against the archive's 29, is a config
  // conflict rather than a modification. The read_config_diff and scan_conflicts replies list
  // their keys alphabetically, unlike the others, which follow field order.
  const Case cases[] = {
      {"validate_server_directory", {{"path", s}}, R"("@/server/resources")"},
      {"scan_resources",
       {{"serverPath", s}},
       R"({"server_path":"@/server","resources_path":"@/server/resources","scripts":[{"name":"Garage",)"
       R"("slug":"garage","version":"1.0.0","path":"@/server/resources/[cars]/garage","has_fxmanifest":true,)"
       R"("has_config":true,"has_sql":false,"file_count":4,"protected_files":[],)"
       R"("config_files":["config.lua","config.lua.kestravon-new"],)"
       R"("sql_files":[]}],"total_resources":1,"scan_time_ms":T})"},
      {"analyze_zip",
       {{"zipPath", z}},
       R"({"zip_path":"@/garage.zip","detected_script":"garage","total_files":4,"total_size":121,"files":[)"
       R"({"path":"fxmanifest.lua","size":52,"category":"Manifest"},)"
       R"({"path":"client.lua","size":12,"category":"Regular"},)"
       R"({"path":"config.lua","size":29,"category":"Config"},)"
       R"({"path":"install.sql","size":28,"category":"Sql"}],)"
       R"("config_files":["config.lua"],"escrow_files":[],"sql_files":["install.sql"],)"
       R"("regular_files":["client.lua"],"has_fxmanifest":true,"root_folder":"garage",)"
       R"("resource_folders":["garage"]})"},
      {"alien_analyze",
       {{"serverPath", s}, {"zipPath", z}, {"scriptSlug", "garage"}},
       R"({"script_slug":"garage","zip_path":"@/garage.zip","local_path":"@/server/resources","total_files":4,)"
       R"("unchanged":[{"path":"client.lua","category":"Regular","zip_size":12,"local_size":12,"status":"Unchanged"}],)"
       R"("modified":[{"path":"fxmanifest.lua","category":"Manifest","zip_size":52,"local_size":52,)"
       R"("status":"Modified"}],)"
       R"("new_files":[{"path":"install.sql","category":"Sql","zip_size":28,"local_size":0,"status":"New"}],)"
       R"("deleted":[{"path":"config.lua.kestravon-new","category":"Regular","zip_size":0,"local_size":29,)"
       R"("status":"Deleted"}],)"
       R"("config_conflicts":[{"path":"config.lua","category":"Config","zip_size":29,"local_size":39,)"
       R"("status":"ConfigConflict"}],"escrow_files":[],"sql_files":["install.sql"],"new_resources":[],)"
       R"("summary":{"unchanged_count":1,"modified_count":1,"new_count":1,"deleted_count":1,)"
       R"("config_conflict_count":1,"escrow_count":0,"sql_count":1}})"},
      {"read_config_diff",
       {{"serverPath", s}, {"zipPath", z}, {"filePath", "config.lua"}},
       R"({"change_count":1,"file_path":"config.lua","local_line_count":2,"operations":[)"
       R"({"lines":[{"local_num":1,"text":"Config = {}","zip_num":1}],"type":"equal"},)"
       R"({"local_lines":[{"num":2,"text":"Config.Slots = 4 -- custom"}],"type":"replace",)"
       R"("zip_lines":[{"num":2,"text":"Config.Slots = 6"}]}],"zip_line_count":2})"},
      {"scan_conflicts",
       {{"serverPath", s}},
       R"({"conflicts":[{"diff_count":2,"new_content":"Config = {}\nConfig.Slots = 6\n",)"
       R"("new_path":"@/server/resources/[cars]/garage/config.lua.kestravon-new","new_size":29,)"
       R"("original_content":"Config = {}\nConfig.Slots = 4 -- custom\n",)"
       R"("original_path":"@/server/resources/[cars]/garage/config.lua","original_size":39,)"
       R"("rel_path":"config.lua","script_slug":"garage"}],"total":1})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Reply reply = call(c.command, Payload(c.args));
    EXPECT_TRUE(reply.resolved);
    // The scan's duration is the one figure that changes from run to run.
    static const std::regex duration(R"("scan_time_ms":[0-9]+\})");
    // Only the top-level scan_time_ms, which the regex requires to be followed by the closing
    // brace, becomes T. Then the whole body is compared with the expected text, with the root
    // substituted in.
    EXPECT_EQ(std::regex_replace(reply.body, duration, R"("scan_time_ms":T})"), with_root(c.expected));
  }

  // alien_analyze answers the folder resolution's failure first, and scriptSlug must still be text.
  const std::string nowhere = missing("server").string();
  const Reply alien =
      call("alien_analyze", Payload(json{{"serverPath", nowhere}, {"zipPath", z}, {"scriptSlug", "x"}}));
  // The server folder does not exist, and that refusal is what comes back, even though the slug
  // "x" names no script.
  EXPECT_FALSE(alien.resolved);
  EXPECT_EQ(alien.body, R"("Directory does not exist")");
  // With a server folder that exists, a non-string scriptSlug is rejected in the usual argument
  // form.
  EXPECT_EQ(call("alien_analyze", Payload(json{{"serverPath", s}, {"zipPath", z}, {"scriptSlug", 5}})).body,
            json_string("invalid args `scriptSlug` for command `alien_analyze`: invalid type: integer `5`, expected a "
                        "string"));
}

TEST_F(Bridge, DeepPayloadsDoNotExhaustTheStack) {
  // 100000 opening brackets followed by as many closing ones: a single array nested 100000 levels
  // deep.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Moved, not copied: copying a JSON value recurses.
  const Reply reply =
      call("plan_update",
           Payload(json::parse(R"({"serverPath":"/s","zipPath":"/z","manifest":{"changelog":)" + deep + "}}")));
  // changelog is not one of the eight manifest fields, and the deep value in it still yields the
  // ordinary missing script_slug refusal as a normal reply.
  EXPECT_EQ(reply.body, json_string("Invalid manifest: missing field `script_slug`"));
  // The same depth given as the whole cfg is refused as an argument error, again returned as a
  // reply.
  const Reply config = call("save_config", Payload(json::parse(R"({"cfg":)" + deep + "}")));
  EXPECT_EQ(config.body, json_string("invalid args `cfg` for command `save_config`: invalid type: sequence, expected a "
                                     "string"));
}

}  // namespace
}  // namespace kestravon
