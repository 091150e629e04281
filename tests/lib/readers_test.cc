/*
 * Tests the readers that turn JSON into records: UpdateManifest from a value, as an object or an
 * eight-element array; AppConfig from a value and from text; BackupInfo from text; and the value
 * descriptions used in their messages. Failures are compared by their exact message, which pins
 * down which error wins when several apply. Unknown keys and values nested 10000 deep are
 * accepted.
 */
#include "lib/readers.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/value_description.h"

namespace kestravon {
namespace {

using nlohmann::json;

// A complete, valid manifest with all eight fields. The helpers below derive variants by replacing
// or removing a single key.
const char* const kManifest = R"({
  "script_slug": "garage", "previous_version": "1.0", "new_version": "1.1",
  "changed_files": ["client.lua"], "protected_files": ["config.lua"],
  "sql_required": false, "sql_files": [], "force_replace": true})";

json manifest_with(const char* key, json value) {
  json m = json::parse(kManifest);
  m[key] = std::move(value);
  return m;
}

json manifest_without(const char* key) {
  json m = json::parse(kManifest);
  m.erase(key);
  return m;
}

// nested_array(3) gives "[[[]]]": depth opening brackets followed by as many closing ones.
std::string nested_array(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(UpdateManifestReader, ReadsObjectAndIgnoresExtraKeys) {
  // Extra keys, including one holding a nested value, are skipped, and every field is still read.
  json m = json::parse(kManifest);
  m["version"] = "9";
  m["changelog"] = {{"deep", json::array({1, 2})}};
  const auto read = update_manifest_from_value(m);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->script_slug, "garage");
  EXPECT_EQ(read->previous_version, "1.0");
  EXPECT_EQ(read->new_version, "1.1");
  EXPECT_EQ(read->changed_files, std::vector<std::string>{"client.lua"});
  EXPECT_EQ(read->protected_files, std::vector<std::string>{"config.lua"});
  EXPECT_FALSE(read->sql_required);
  EXPECT_TRUE(read->sql_files.empty());
  EXPECT_TRUE(read->force_replace);
}

TEST(UpdateManifestReader, ArrayShapeMatchesObjectShape) {
  // The eight values in declaration order must read to the same record as the object form.
  const json seq = json::parse(R"(["garage","1.0","1.1",["client.lua"],["config.lua"],false,[],true])");
  const auto from_seq = update_manifest_from_seq(seq);
  const auto from_map = update_manifest_from_map(json::parse(kManifest));
  ASSERT_TRUE(from_seq) << from_seq.error();
  ASSERT_TRUE(from_map) << from_map.error();
  EXPECT_EQ(*from_seq, *from_map);
}

TEST(UpdateManifestReader, FailureMessages) {
  // Fixtures where two errors compete. two_bad reports changed_files first because json objects
  // visit keys in ascending byte order. In no_sql_files_bad_required the type error outranks the
  // missing field. two_missing reports new_version because absences follow declaration order. In
  // nine_bad_first a bad element is reported before the extra length.
  const json seven = json::parse(R"(["a","1","2",[],[],false,[]])");
  json nine = json::parse(R"(["a","1","2",[],[],false,[],true])");
  nine.push_back("extra");
  json nine_bad_first = nine;
  nine_bad_first[0] = 1;
  json no_sql_files_bad_required = manifest_without("sql_files");
  no_sql_files_bad_required["sql_required"] = 1;
  json two_bad = manifest_with("script_slug", 1);
  two_bad["changed_files"] = 2;  // sorts before script_slug
  json two_missing = manifest_without("force_replace");
  two_missing.erase("new_version");
  struct Case {
    const char* name;
    json value;
    std::string message;
  };
  const Case cases[] = {
      {"empty object", json::object(), "missing field `script_slug`"},
      {"missing last field", manifest_without("force_replace"), "missing field `force_replace`"},
      {"first missing in declaration order", two_missing, "missing field `new_version`"},
      {"keys in ascending byte order", two_bad, "invalid type: integer `2`, expected a sequence"},
      {"values before absences", no_sql_files_bad_required, "invalid type: integer `1`, expected a boolean"},
      {"list element not text", manifest_with("protected_files", json::array({3})),
       "invalid type: integer `3`, expected a string"},
      {"list given as text", manifest_with("changed_files", "a.lua"),
       "invalid type: string \"a.lua\", expected a sequence"},
      {"text given as null", manifest_with("script_slug", nullptr), "invalid type: null, expected a string"},
      {"text given as float", manifest_with("new_version", 1.5),
       "invalid type: floating point `1.5`, expected a string"},
      {"text given as map", manifest_with("new_version", json::object()), "invalid type: map, expected a string"},
      {"boolean given as text", manifest_with("force_replace", "true"),
       "invalid type: string \"true\", expected a boolean"},
      {"seven elements", seven, "invalid length 7, expected struct UpdateManifest with 8 elements"},
      {"empty array", json::array(), "invalid length 0, expected struct UpdateManifest with 8 elements"},
      {"nine elements", nine, "invalid length 9, expected fewer elements in array"},
      {"elements checked before the length", nine_bad_first, "invalid type: integer `1`, expected a string"},
      {"JSON text in a string is not parsed again", json(R"({"script_slug":"a"})"),
       R"(invalid type: string "{\"script_slug\":\"a\"}", expected struct UpdateManifest)"},
      {"null", nullptr, "invalid type: null, expected struct UpdateManifest"},
      {"boolean", true, "invalid type: boolean `true`, expected struct UpdateManifest"},
      {"number", 5, "invalid type: integer `5`, expected struct UpdateManifest"},
  };
  // The value reader accepts objects and arrays. A string holding JSON text is not parsed again,
  // and it fails like null, a boolean or a number with "expected struct UpdateManifest".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = update_manifest_from_value(c.value);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.message);
  }
}

TEST(UpdateManifestReader, SkipsDeeplyNestedUnknownValue) {
  json m = json::parse(kManifest);
  // A 10000-deep unknown value must be skipped without failing.
  m["changelog"] = json::parse(nested_array(10000));
  EXPECT_TRUE(update_manifest_from_map(m));
}

TEST(AppConfigReader, ValueForms) {
  struct Case {
    const char* name;
    const char* json_text;
    AppConfig expected;
  };
  // Absent and null paths both read as nullopt, while an empty string stays a present "".
  // 4294967295 is the largest accepted max_backups.
  const Case cases[] = {
      {"paths absent", R"({"auto_backup":true,"max_backups":5})", {std::nullopt, std::nullopt, true, 5}},
      {"path null",
       R"({"server_path":null,"auto_backup":true,"max_backups":5})",
       {std::nullopt, std::nullopt, true, 5}},
      {"all set",
       R"({"server_path":"C:\\S","backup_path":"","auto_backup":false,"max_backups":0})",
       {"C:\\S", "", false, 0}},
      {"array", R"([null,null,true,10])", {std::nullopt, std::nullopt, true, 10}},
      {"largest count",
       R"({"auto_backup":true,"max_backups":4294967295})",
       {std::nullopt, std::nullopt, true, 4294967295u}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = app_config_from_value(json::parse(c.json_text));
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, c.expected);
  }
}

TEST(AppConfigReader, ValueFailures) {
  struct Case {
    const char* json_text;
    std::string message;
  };
  // max_backups must be an integer that fits u32. 2^32 and -1 are invalid values. Any float, even
  // the integral 1e2 (printed as 100.0), is an invalid type. A number beyond uint64 arrives as a
  // float and is reported as one. Key names are case-sensitive.
  const Case cases[] = {
      {R"({"auto_backup":true,"max_backups":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"auto_backup":true,"max_backups":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"auto_backup":true,"max_backups":10.5})", "invalid type: floating point `10.5`, expected u32"},
      {R"({"auto_backup":true,"max_backups":1e2})", "invalid type: floating point `100.0`, expected u32"},
      {R"({"auto_backup":true,"max_backups":"5"})", "invalid type: string \"5\", expected u32"},
      {R"({"auto_backup":true,"max_backups":18446744073709551616})",
       "invalid type: floating point `18446744073709552000.0`, expected u32"},
      {R"({})", "missing field `auto_backup`"},
      {R"({"max_backups":3})", "missing field `auto_backup`"},
      {R"({"auto_backup":true})", "missing field `max_backups`"},
      {R"({"server_path":5,"auto_backup":true,"max_backups":1})", "invalid type: integer `5`, expected a string"},
      {R"({"Auto_backup":true,"max_backups":1})", "missing field `auto_backup`"},
      {R"([null,null,true])", "invalid length 3, expected struct AppConfig with 4 elements"},
      {R"([null,null,true,10,1])", "invalid length 5, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct AppConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json_text);
    const auto read = app_config_from_value(json::parse(c.json_text));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.message);
  }
}

TEST(AppConfigText, Accepts) {
  struct Case {
    const char* name;
    std::string text;
    AppConfig expected;
  };
  const Case cases[] = {
      {"pretty file",
       "{\n  \"server_path\": \"C:\\\\FXServer\",\n  \"backup_path\": null,\n  \"auto_backup\": false,\n"
       "  \"max_backups\": 3\n}",
       {"C:\\FXServer", std::nullopt, false, 3}},
      {"space around", " \t\r\n{\"auto_backup\":true,\"max_backups\":2}\n\n", {std::nullopt, std::nullopt, true, 2}},
      {"array", "[\"a\",null,true,7]", {"a", std::nullopt, true, 7}},
      {"unknown keys of every kind, repeated",
       R"({"x":{"auto_backup":1,"y":[{}]},"x":"s","z":null,"auto_backup":true,"max_backups":1,"z":-1.5e3})",
       {std::nullopt, std::nullopt, true, 1}},
      {"deeply nested unknown value",
       "{\"auto_backup\":true,\"deep\":" + nested_array(10000) + ",\"max_backups\":4}",
       {std::nullopt, std::nullopt, true, 4}},
      {"deeply nested objects",
       [] {
         // Opens 10000 objects nested under "d" and then closes them, plus one more brace for the
         // outer object.
         std::string s = "{\"auto_backup\":true,\"max_backups\":4,\"d\":";
         for (int i = 0; i < 10000; ++i) s += "{\"k\":";
         s += "0";
         s += std::string(10000, '}');
         return s + "}";
       }(),
       {std::nullopt, std::nullopt, true, 4}},
      {"escapes in text",
       R"({"server_path":"a\"b\u00e9\/","auto_backup":true,"max_backups":1})",
       {"a\"b\xc3\xa9/", std::nullopt, true, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = parse_app_config(c.text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, c.expected);
  }
}

TEST(AppConfigText, Refuses) {
  const std::string valid = R"({"auto_backup":true,"max_backups":5})";
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // empty: any message (syntax errors carry a position)
  };
  // Compared with the value reader, the text reader also refuses a duplicate known field, even one
  // that is null twice. It reports the first bad field in written order rather than sorted order,
  // and it reports an overlong array as "trailing characters". A BOM, form feed, comments and a
  // second value are all syntax errors.
  const Case cases[] = {
      {"empty", "", ""},
      {"white space only", " \n\t", ""},
      {"byte-order mark", "\xEF\xBB\xBF" + valid, ""},
      {"second value", valid + " {}", ""},
      {"trailing comma in object", R"({"auto_backup":true,"max_backups":5,})", ""},
      {"form feed is not white space", valid + "\f", ""},
      {"comment", valid + " // x", ""},
      {"not UTF-8", "{\"server_path\":\"\xff\",\"auto_backup\":true,\"max_backups\":5}", ""},
      {"unterminated unknown value", "{\"auto_backup\":true,\"max_backups\":5,\"x\":[[1,2]", ""},
      {"duplicate field", R"({"max_backups":5,"auto_backup":true,"max_backups":5})", "duplicate field `max_backups`"},
      {"duplicate null path", R"({"server_path":null,"server_path":null,"auto_backup":true,"max_backups":5})",
       "duplicate field `server_path`"},
      {"missing field", R"({"max_backups":5})", "missing field `auto_backup`"},
      {"keys in written order", R"({"max_backups":"x","auto_backup":5})", "invalid type: string \"x\", expected u32"},
      {"type before absence", R"({"max_backups":-1})", "invalid value: integer `-1`, expected u32"},
      {"field as sequence", R"({"auto_backup":[true],"max_backups":5})", "invalid type: sequence, expected a boolean"},
      {"path as map", R"({"backup_path":{},"auto_backup":true,"max_backups":5})",
       "invalid type: map, expected a string"},
      {"short array", "[null,null,true]", "invalid length 3, expected struct AppConfig with 4 elements"},
      {"long array", "[null,null,true,1,2]", "trailing characters"},
      {"top-level text", "\"cfg\"", "invalid type: string \"cfg\", expected struct AppConfig"},
      {"top-level number", "12", "invalid type: integer `12`, expected struct AppConfig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = parse_app_config(c.text);
    ASSERT_FALSE(read);
    if (!c.message.empty()) {
      EXPECT_EQ(read.error(), c.message);
    }
  }
}

TEST(BackupInfoText, ReadsSixtyFourBitSizeButNotThirtyTwoBitCount) {
  // Builds a pretty BackupInfo text with the chosen file_count and size_bytes spliced in.
  const auto info = [](const std::string& count, const std::string& size) {
    return "{\n  \"id\": \"garage_20260101_120000\",\n  \"script_slug\": \"garage\",\n  \"script_path\": "
           "\"/s/garage\",\n"
           "  \"backup_path\": \"/b/garage_20260101_120000\",\n  \"created_at\": \"2026-01-01T12:00:00+01:00\",\n"
           "  \"file_count\": " +
           count + ",\n  \"size_bytes\": " + size + ",\n  \"reason\": \"Manual\"\n}";
  };
  const auto ok = parse_backup_info(info("3", "5000000000"));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->size_bytes, 5000000000u);
  EXPECT_EQ(ok->file_count, 3u);
  EXPECT_EQ(ok->reason, "Manual");
  EXPECT_EQ(ok->created_at, "2026-01-01T12:00:00+01:00");

  // file_count is u32 and size_bytes is u64, so 5000000000 is accepted as a size but refused as a
  // count.
  const auto too_many = parse_backup_info(info("5000000000", "1"));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error(), "invalid value: integer `5000000000`, expected u32");

  const auto no_reason = parse_backup_info(R"({"id":"a","script_slug":"b","script_path":"c","backup_path":"d",)"
                                           R"("created_at":"e","file_count":1,"size_bytes":2})");
  ASSERT_FALSE(no_reason);
  EXPECT_EQ(no_reason.error(), "missing field `reason`");

  // A seven-element array is one short of BackupInfo's eight fields.
  const auto seq = parse_backup_info(R"(["a","b","c","d","e",1,2])");
  ASSERT_FALSE(seq);
  EXPECT_EQ(seq.error(), "invalid length 7, expected struct BackupInfo with 8 elements");
}

// format_float writes the shortest digits that read back the same, never an exponent, and adds
// ".0" to integral values. So 1e21 and 1e300 are written out in full.
TEST(ValueDescription, FloatsUseShortestDigitsWithoutExponent) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {10.5, "10.5"},      {1.0, "1.0"},
      {0.1, "0.1"},        {-2.25, "-2.25"},
      {1e-7, "0.0000001"}, {1e21, "1000000000000000000000.0"},
      {-0.0, "-0.0"},      {123456789.125, "123456789.125"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_float(c.value), c.text);
  }
  EXPECT_EQ(format_float(1e300), "1" + std::string(300, '0') + ".0");
}

TEST(ValueDescription, StringsAreQuotedOnOneLine) {
  EXPECT_EQ(describe_value(json("a\"b\\c\nd\te\x01")), R"(string "a\"b\\c\nd\te\u{1}")");
  EXPECT_EQ(describe_value(json("caf\xc3\xa9")), "string \"caf\xc3\xa9\"");
  EXPECT_EQ(describe_value(json(false)), "boolean `false`");
  EXPECT_EQ(describe_value(json(-3)), "integer `-3`");
  EXPECT_EQ(describe_value(json::array()), "sequence");
}

}  // namespace
}  // namespace kestravon
