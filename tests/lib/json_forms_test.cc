/*
 * Checks the fixed JSON forms written for the app's records byte for byte: compact and pretty
 * configs, backup metadata, lists, scans, enum names and escaping through json_string. KeyedObject
 * is written through write_compact. The analysis and comparison tests require a record's own
 * writer to produce exactly the bytes of the generic RecordJson value built from the same record.
 */
#include "lib/json_forms.h"

#include <gtest/gtest.h>

namespace kestravon {
namespace {

TEST(JsonForms, DefaultConfigIsCompactInFieldOrder) {
  // Keys follow the field declaration order, not sorted order. Unset paths appear as null, and the
  // defaults are auto_backup true and max_backups 10.
  EXPECT_EQ(to_compact_json(AppConfig{}),
            R"({"server_path":null,"backup_path":null,"auto_backup":true,"max_backups":10})");
}

TEST(JsonForms, PrettyConfigHasSixLinesAndNoFinalNewline) {
  // Pretty form: two-space indent, ": " between key and value, the path's backslash doubled, and
  // the text ends at the closing brace.
  AppConfig cfg{.server_path = "C:\\FXServer", .backup_path = std::nullopt, .auto_backup = true, .max_backups = 5};
  EXPECT_EQ(to_pretty_json(cfg),
            "{\n  \"server_path\": \"C:\\\\FXServer\",\n  \"backup_path\": null,\n  \"auto_backup\": true,\n"
            "  \"max_backups\": 5\n}");
}

TEST(JsonForms, EscapesOnlyWhatMustBeEscaped) {
  struct Case {
    const char* name;
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"solidus and DEL stay", "a/b\x7f", "\"a/b\x7f\""},
      {"non-ASCII stays UTF-8", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"short escapes", "\b\t\n\f\r\"\\", R"("\b\t\n\f\r\"\\")"},
      {"other controls lowercase hex", std::string("\x1f\x01", 2), R"("\u001f\u0001")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_string(c.text), c.json);
  }
}

TEST(JsonForms, SixtyFourBitSizesAreExact) {
  BackupList list;
  // The largest uint64 value must come out exactly; passing it through a double would round it.
  list.total_size = 18446744073709551615ull;
  EXPECT_EQ(to_compact_json(list), R"({"backups":[],"total_size":18446744073709551615})");
}

TEST(JsonForms, KeyedObjectsSortKeysAtEveryLevel) {
  KeyedObject o;
  o["zip_num"] = 1;
  o["text"] = "x";
  o["local_num"] = 2;
  o["nested"] = KeyedObject{{"b", 1}, {"a_b", 2}, {"a", 3}};
  // Sorting applies inside the nested object too, by byte order: "a" before "a_b" before "b".
  EXPECT_EQ(write_compact(o), R"({"local_num":2,"nested":{"a":3,"a_b":2,"b":1},"text":"x","zip_num":1})");
}

TEST(JsonForms, AnalysisWithoutOptionalsWritesNulls) {
  ZipAnalysis a;
  a.zip_path = "x.zip";
  const std::string json = to_compact_json(a);
  // Unset optional fields are written as explicit nulls, not left out.
  EXPECT_NE(json.find(R"("detected_script":null)"), std::string::npos);
  EXPECT_NE(json.find(R"("root_folder":null)"), std::string::npos);
}

TEST(JsonForms, AnalysisWrittenFromTheRecordMatchesTheValueForm) {
  // This record fills every field with counts at their type limits, backslashes and quotes, a
  // control byte, invalid bytes, an empty file path, and a root_folder that is present but empty.
  ZipAnalysis full;
  full.zip_path = "C:\\d\\caf\xc3\xa9 \"1\".zip";
  full.detected_script = "garage";
  full.total_files = 4294967295u;
  full.total_size = 18446744073709551615ull;
  full.files = {{"fxmanifest.lua", 0, FileCategory::Manifest},
                {"config/\x01tab\t.lua", 7, FileCategory::Config},
                {"bad\xff.lua", 12, FileCategory::Escrow},
                {"sql/a.sql", 3, FileCategory::Sql},
                {"", 1, FileCategory::Regular}};
  full.config_files = {"config/\x01tab\t.lua"};
  full.escrow_files = {"bad\xff.lua", "b\\c"};
  full.sql_files = {"sql/a.sql"};
  full.regular_files = {"", "x"};
  full.has_fxmanifest = true;
  full.root_folder = "";
  full.resource_folders = {"garage", "[not]"};
  ZipAnalysis one_list;
  one_list.regular_files = {"only"};
  one_list.root_folder = "r";
  struct Case {
    const char* name;
    ZipAnalysis analysis;
  } cases[] = {{"empty", ZipAnalysis{}}, {"every field, escapes and bad bytes", full}, {"one list", one_list}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both forms must agree byte for byte in all three cases, including the empty record and the
    // one with a single list.
    EXPECT_EQ(to_compact_json(c.analysis), write_compact(RecordJson(c.analysis)));
  }
}

TEST(JsonForms, ComparisonWrittenFromTheRecordMatchesTheValueForm) {
  AlienComparison full;
  full.script_slug = "res1, res2";
  full.zip_path = "C:\\d\\u.zip";
  full.local_path = "/srv/caf\xc3\xa9\x7f";
  full.total_files = 4294967295u;
  full.unchanged = {
      {"a.lua", FileCategory::Regular, 18446744073709551615ull, 18446744073709551615ull, FileStatus::Unchanged}};
  full.modified = {{"fxmanifest.lua", FileCategory::Manifest, 2, 3, FileStatus::Modified},
                   {"bad\xff\"q\".lua", FileCategory::Escrow, 0, 1, FileStatus::Modified}};
  full.new_files = {{"sql/x.sql", FileCategory::Sql, 9, 0, FileStatus::New}};
  full.deleted = {{"old\n.lua", FileCategory::Regular, 0, 5, FileStatus::Deleted}};
  full.config_conflicts = {{"config.lua", FileCategory::Config, 1, 2, FileStatus::ConfigConflict}};
  full.escrow_files = {"bad\xff\"q\".lua"};
  full.sql_files = {"sql/x.sql", "install.sql"};
  full.new_resources = {"res2"};
  // The seven summary counts, the last at the 32-bit maximum.
  full.summary = {1, 2, 1, 1, 1, 1, 4294967295u};
  struct Case {
    const char* name;
    AlienComparison comparison;
  } cases[] = {{"empty", AlienComparison{}}, {"every list, escapes and bad bytes", full}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_compact_json(c.comparison), write_compact(RecordJson(c.comparison)));
  }
}

TEST(JsonForms, BackupMetadataIsPrettyWithExactSizes) {
  // size_bytes is above the 32-bit range and must print exactly. The arrow in reason stays raw
  // UTF-8 in the output.
  const BackupInfo info{.id = "garage_20260101_120000",
                        .script_slug = "garage",
                        .script_path = "C:\\srv\\garage",
                        .backup_path = "/b/garage_20260101_120000",
                        .created_at = "2026-01-01T12:00:00+01:00",
                        .file_count = 4,
                        .size_bytes = 10000000000ull,
                        .reason = "Pre-update: v1 \u2192 v2"};
  EXPECT_EQ(to_pretty_json(info),
            "{\n  \"id\": \"garage_20260101_120000\",\n  \"script_slug\": \"garage\",\n"
            "  \"script_path\": \"C:\\\\srv\\\\garage\",\n  \"backup_path\": \"/b/garage_20260101_120000\",\n"
            "  \"created_at\": \"2026-01-01T12:00:00+01:00\",\n  \"file_count\": 4,\n  \"size_bytes\": 10000000000,\n"
            "  \"reason\": \"Pre-update: v1 \u2192 v2\"\n}");
}

TEST(JsonForms, EmptyScanAndEnumerationNames) {
  ScanResult scan{
      .server_path = "/s", .resources_path = "/s/resources", .scripts = {}, .total_resources = 0, .scan_time_ms = 3};
  // An empty scripts list is written as [] and the field order is kept.
  EXPECT_EQ(
      to_compact_json(scan),
      R"({"server_path":"/s","resources_path":"/s/resources","scripts":[],"total_resources":0,"scan_time_ms":3})");
  const ComparedFile file{.path = "a/config.lua",
                          .category = FileCategory::Config,
                          .zip_size = 1,
                          .local_size = 2,
                          .status = FileStatus::ConfigConflict};
  // Enum values are written as strings holding their enumerator names.
  EXPECT_EQ(to_compact_json(file),
            R"({"path":"a/config.lua","category":"Config","zip_size":1,"local_size":2,"status":"ConfigConflict"})");
  const PlannedAction action{
      .path = "x.lua", .action = ActionKind::EscrowReplace, .status = ActionStatus::Applied, .detail = "d"};
  EXPECT_EQ(to_compact_json(action), R"({"path":"x.lua","action":"EscrowReplace","status":"Applied","detail":"d"})");
}

TEST(JsonForms, InvalidUtf8BecomesReplacementCharacters) {
  // Each invalid byte becomes its own replacement character and the surrounding ASCII is kept. The
  // literal is split so "b" is not read as part of the hex escape.
  EXPECT_EQ(json_string("a\xff\xfe"
                        "b"),
            "\"a\xef\xbf\xbd\xef\xbf\xbd"
            "b\"");
}

}  // namespace
}  // namespace kestravon
