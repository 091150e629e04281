// JSON forms of the records: compact text for command replies, the two-space
// pretty layout for the settings file and backup metadata, and key-by-key
// objects (KeyedObject) whose keys come out in ascending byte order at every level.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lib/records.h"

namespace kestravon {

// Keys in insertion order: used for the declared records.
using RecordJson = nlohmann::ordered_json;
// Keys sorted by bytes (std::map<std::string>): used for replies built key by key.
using KeyedObject = nlohmann::json;

std::string_view to_name(FileCategory v);
std::string_view to_name(FileStatus v);
std::string_view to_name(ActionKind v);
std::string_view to_name(ActionStatus v);

void to_json(RecordJson& j, const AppConfig& v);
void to_json(RecordJson& j, const BackupInfo& v);
void to_json(RecordJson& j, const BackupList& v);
void to_json(RecordJson& j, const ScriptInfo& v);
void to_json(RecordJson& j, const ScanResult& v);
void to_json(RecordJson& j, const ZipFileEntry& v);
void to_json(RecordJson& j, const ZipAnalysis& v);
void to_json(RecordJson& j, const ComparedFile& v);
void to_json(RecordJson& j, const ComparisonSummary& v);
void to_json(RecordJson& j, const AlienComparison& v);
void to_json(RecordJson& j, const DownloadResult& v);
void to_json(RecordJson& j, const PlannedAction& v);
void to_json(RecordJson& j, const UpdatePlan& v);
void to_json(RecordJson& j, const ApplyResult& v);

// No white space anywhere. Invalid UTF-8 (which records never hold) becomes U+FFFD
// rather than failing.
std::string write_compact(const RecordJson& j);
std::string write_compact(const KeyedObject& j);
// "{\n  \"key\": value,\n ... \n}" with no final line feed.
std::string write_pretty(const RecordJson& j);

template <class Record>
std::string to_compact_json(const Record& r) {
  return write_compact(RecordJson(r));
}

// The same bytes as write_compact(RecordJson(v)), written straight from the
// record: an archive's analysis and comparison list every member, and a value
// tree of tens of thousands of entries costs far more to build and free than
// the text itself.
std::string to_compact_json(const ZipAnalysis& v);
std::string to_compact_json(const AlienComparison& v);

template <class Record>
std::string to_pretty_json(const Record& r) {
  return write_pretty(RecordJson(r));
}

// A text as one JSON string (replies that answer text, and every failure message).
std::string json_string(std::string_view text);

}  // namespace kestravon
