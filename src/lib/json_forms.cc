/*
 * Turns the program's records into JSON. Enums become their names. Each record's to_json fills a
 * RecordJson object key by key, nesting lists of records through their own to_json. ZipAnalysis
 * and AlienComparison also have a to_compact_json that streams the same keys in the same order
 * straight into a CompactSink, with the buffer sized from the record, and skips the tree entirely.
 * write_compact, write_pretty and json_string turn finished values or raw text into reply text.
 */
#include "lib/json_forms.h"

#include <tuple>
#include <type_traits>

#include "lib/compact_writer.h"
#include "lib/record_fields.h"

namespace kestravon {

namespace {
using nlohmann::detail::error_handler_t;
}

// Each enum maps to the exact text of its enumerator name. The return after the switch handles a
// value outside the enumerators, which falls back to the first or most ordinary name.
std::string_view to_name(FileCategory v) {
  switch (v) {
    case FileCategory::Config:
      return "Config";
    case FileCategory::Escrow:
      return "Escrow";
    case FileCategory::Sql:
      return "Sql";
    case FileCategory::Manifest:
      return "Manifest";
    case FileCategory::Regular:
      return "Regular";
  }
  return "Regular";
}

std::string_view to_name(FileStatus v) {
  switch (v) {
    case FileStatus::Unchanged:
      return "Unchanged";
    case FileStatus::Modified:
      return "Modified";
    case FileStatus::New:
      return "New";
    case FileStatus::Deleted:
      return "Deleted";
    case FileStatus::ConfigConflict:
      return "ConfigConflict";
  }
  return "Unchanged";
}

std::string_view to_name(ActionKind v) {
  switch (v) {
    case ActionKind::Replace:
      return "Replace";
    case ActionKind::EscrowReplace:
      return "EscrowReplace";
    case ActionKind::ConfigMerge:
      return "ConfigMerge";
    case ActionKind::ConfigConflict:
      return "ConfigConflict";
    case ActionKind::SqlMigration:
      return "SqlMigration";
    case ActionKind::NewFile:
      return "NewFile";
  }
  return "Replace";
}

std::string_view to_name(ActionStatus v) {
  switch (v) {
    case ActionStatus::Pending:
      return "Pending";
    case ActionStatus::Applied:
      return "Applied";
    case ActionStatus::Conflict:
      return "Conflict";
    case ActionStatus::Failed:
      return "Failed";
  }
  return "Pending";
}

namespace {

// An absent value becomes JSON null, never an empty string, so the page can tell the two apart.
RecordJson optional_text(const std::optional<std::string>& v) { return v ? RecordJson(*v) : RecordJson(nullptr); }

RecordJson texts(const std::vector<std::string>& v) {
  RecordJson a = RecordJson::array();
  for (const auto& s : v) a.push_back(s);
  return a;
}

// Each element goes through the RecordJson constructor, which picks the matching to_json overload
// below, so a list of records nests as an array of objects.
template <class T>
RecordJson records(const std::vector<T>& v) {
  RecordJson a = RecordJson::array();
  for (const auto& r : v) a.push_back(RecordJson(r));
  return a;
}

// The choice is made at compile time: optional text becomes text or null, a text list becomes an
// array, and anything else is converted directly. This lets one field list mix these kinds.
template <class T>
RecordJson field_json(const T& v) {
  if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return optional_text(v);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return texts(v);
  } else {
    return RecordJson(v);
  }
}

// The record as an object of its field list's keys, in the list's order.
template <class Record, class Fields>
RecordJson fields_json(const Record& record, const Fields& fields) {
  RecordJson j = RecordJson::object();
  // The fold expression runs the assignments left to right over the tuple. Each field supplies a
  // key name and a member pointer, which is applied to the record to read its value.
  std::apply([&](const auto&... field) { ((j[std::string(field.name)] = field_json(record.*(field.member))), ...); },
             fields);
  return j;
}

}  // namespace

void to_json(RecordJson& j, const AppConfig& v) { j = fields_json(v, kAppConfigFields); }

void to_json(RecordJson& j, const BackupInfo& v) { j = fields_json(v, kBackupInfoFields); }

// Each backup is written through to_json(BackupInfo), so its keys come from kBackupInfoFields.
void to_json(RecordJson& j, const BackupList& v) {
  j = RecordJson::object();
  j["backups"] = records(v.backups);
  j["total_size"] = v.total_size;
}

void to_json(RecordJson& j, const ScriptInfo& v) {
  j = RecordJson::object();
  j["name"] = v.name;
  j["slug"] = v.slug;
  j["version"] = v.version;
  j["path"] = v.path;
  j["has_fxmanifest"] = v.has_fxmanifest;
  j["has_config"] = v.has_config;
  j["has_sql"] = v.has_sql;
  j["file_count"] = v.file_count;
  j["protected_files"] = texts(v.protected_files);
  j["config_files"] = texts(v.config_files);
  j["sql_files"] = texts(v.sql_files);
}

void to_json(RecordJson& j, const ScanResult& v) {
  j = RecordJson::object();
  j["server_path"] = v.server_path;
  j["resources_path"] = v.resources_path;
  j["scripts"] = records(v.scripts);
  j["total_resources"] = v.total_resources;
  j["scan_time_ms"] = v.scan_time_ms;
}

void to_json(RecordJson& j, const ZipFileEntry& v) {
  j = RecordJson::object();
  j["path"] = v.path;
  j["size"] = v.size;
  j["category"] = to_name(v.category);
}

void to_json(RecordJson& j, const ZipAnalysis& v) {
  j = RecordJson::object();
  j["zip_path"] = v.zip_path;
  j["detected_script"] = optional_text(v.detected_script);
  j["total_files"] = v.total_files;
  j["total_size"] = v.total_size;
  j["files"] = records(v.files);
  j["config_files"] = texts(v.config_files);
  j["escrow_files"] = texts(v.escrow_files);
  j["sql_files"] = texts(v.sql_files);
  j["regular_files"] = texts(v.regular_files);
  j["has_fxmanifest"] = v.has_fxmanifest;
  j["root_folder"] = optional_text(v.root_folder);
  j["resource_folders"] = texts(v.resource_folders);
}

namespace {

// This matches optional_text, but streamed: an absent value is written as the bare word null,
// unquoted.
void put_optional_text(CompactSink& sink, const std::optional<std::string>& v) {
  if (v) {
    sink.text(*v);
  } else {
    sink.put("null");
  }
}

void put_texts(CompactSink& sink, const std::vector<std::string>& list) {
  // A comma goes before every element except the first, so an empty list is written as [].
  sink.put('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) sink.put(',');
    sink.text(list[i]);
  }
  sink.put(']');
}

// This counts decimal digits, and zero counts as one. For example, 0 gives 1 and 12345 gives 5. It
// is used only to size buffers.
std::size_t digits(std::uint64_t n) {
  std::size_t count = 1;
  for (; n >= 10; n /= 10) ++count;
  return count;
}

// The sizes below are the bytes of the text when no string needs an escape,
// a little short otherwise.
std::size_t texts_size(const std::vector<std::string>& list) {
  // Each string adds its length, two quotes and one comma. The last string has no comma, so
  // ["ab","c"] is estimated at 11 bytes while 10 are written.
  std::size_t n = 2;
  for (const std::string& s : list) n += s.size() + 3;
  return n;
}

std::size_t expected_size(const ZipAnalysis& v) {
  std::size_t n = 256 + v.zip_path.size() + v.detected_script.value_or("").size() + v.root_folder.value_or("").size();
  // The 34 covers the fixed text of one entry: {"path": (8), ,"size": (8), ,"category":" (13), "}
  // (2), the path's two quotes and the separating comma.
  for (const ZipFileEntry& f : v.files) n += f.path.size() + 34 + digits(f.size) + to_name(f.category).size();
  return n + texts_size(v.config_files) + texts_size(v.escrow_files) + texts_size(v.sql_files) +
         texts_size(v.regular_files) + texts_size(v.resource_folders);
}

std::size_t files_size(const std::vector<ComparedFile>& list) {
  std::size_t n = 2;
  for (const ComparedFile& f : list)
    n += f.path.size() + 64 + to_name(f.category).size() + digits(f.zip_size) + digits(f.local_size) +
         to_name(f.status).size();
  return n;
}

// Keys follow the same order as to_json(ComparedFile). Category and status names are copied
// without escaping because to_name returns only plain ASCII words.
void put_files(CompactSink& sink, const std::vector<ComparedFile>& list) {
  sink.put('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ComparedFile& f = list[i];
    sink.put(i == 0 ? R"({"path":)" : R"(,{"path":)");
    sink.text(f.path);
    sink.put(R"(,"category":")");
    sink.put(to_name(f.category));
    sink.put(R"(","zip_size":)");
    sink.number(f.zip_size);
    sink.put(R"(,"local_size":)");
    sink.number(f.local_size);
    sink.put(R"(,"status":")");
    sink.put(to_name(f.status));
    sink.put(R"("})");
  }
  sink.put(']');
}

}  // namespace

std::string to_compact_json(const ZipAnalysis& v) {
  std::string out;
  // The guess from expected_size is reserved at once, so a reply whose strings need no escapes
  // rarely grows the buffer.
  CompactSink sink(out, expected_size(v));
  sink.put(R"({"zip_path":)");
  sink.text(v.zip_path);
  sink.put(R"(,"detected_script":)");
  put_optional_text(sink, v.detected_script);
  sink.put(R"(,"total_files":)");
  // The brace conversion picks the unsigned overload of number. A narrower integer passed as it is
  // would match both the int64 and uint64 overloads equally, so the call would be ambiguous. Brace
  // initialisation also rejects a narrowing conversion at compile time.
  sink.number(std::uint64_t{v.total_files});
  sink.put(R"(,"total_size":)");
  sink.number(v.total_size);
  // The files are written inline here, in the same key order as to_json(ZipFileEntry), rather than
  // through put_files, because these entries have only path, size and category.
  sink.put(R"(,"files":[)");
  for (std::size_t i = 0; i < v.files.size(); ++i) {
    const ZipFileEntry& f = v.files[i];
    sink.put(i == 0 ? R"({"path":)" : R"(,{"path":)");
    sink.text(f.path);
    sink.put(R"(,"size":)");
    sink.number(f.size);
    sink.put(R"(,"category":")");
    sink.put(to_name(f.category));
    sink.put(R"("})");
  }
  sink.put(']');
  // Each key text carries its own leading comma, so the loop needs no separator logic. The order
  // of this table is the order the keys appear.
  const std::pair<std::string_view, const std::vector<std::string>*> text_lists[] = {
      {R"(,"config_files":)", &v.config_files},
      {R"(,"escrow_files":)", &v.escrow_files},
      {R"(,"sql_files":)", &v.sql_files},
      {R"(,"regular_files":)", &v.regular_files}};
  for (const auto& [key, list] : text_lists) {
    sink.put(key);
    put_texts(sink, *list);
  }
  sink.put(R"(,"has_fxmanifest":)");
  sink.put(v.has_fxmanifest ? "true" : "false");
  sink.put(R"(,"root_folder":)");
  put_optional_text(sink, v.root_folder);
  sink.put(R"(,"resource_folders":)");
  put_texts(sink, v.resource_folders);
  sink.put('}');
  // finish must run before out is returned, because it cuts out back to the bytes actually
  // written.
  sink.finish();
  return out;
}

std::string to_compact_json(const AlienComparison& v) {
  const std::pair<std::string_view, const std::vector<ComparedFile>*> file_lists[] = {
      {R"(,"unchanged":)", &v.unchanged},
      {R"(,"modified":)", &v.modified},
      {R"(,"new_files":)", &v.new_files},
      {R"(,"deleted":)", &v.deleted},
      {R"(,"config_conflicts":)", &v.config_conflicts}};
  const std::pair<std::string_view, const std::vector<std::string>*> text_lists[] = {
      {R"(,"escrow_files":)", &v.escrow_files},
      {R"(,"sql_files":)", &v.sql_files},
      {R"(,"new_resources":)", &v.new_resources}};
  const ComparisonSummary& s = v.summary;
  // The first key also opens the nested summary object. The "}}" at the end closes both summary
  // and the outer object, so summary must stay the last key.
  const std::pair<std::string_view, std::uint32_t> counts[] = {
      {R"(,"summary":{"unchanged_count":)", s.unchanged_count},
      {R"(,"modified_count":)", s.modified_count},
      {R"(,"new_count":)", s.new_count},
      {R"(,"deleted_count":)", s.deleted_count},
      {R"(,"config_conflict_count":)", s.config_conflict_count},
      {R"(,"escrow_count":)", s.escrow_count},
      {R"(,"sql_count":)", s.sql_count}};

  // The 512 covers the fixed keys, the seven counts and total_files. The three lists are summed in
  // the loops, so their estimates cover every string the reply writes.
  std::size_t expected = 512 + v.script_slug.size() + v.zip_path.size() + v.local_path.size();
  for (const auto& [key, list] : file_lists) expected += files_size(*list);
  for (const auto& [key, list] : text_lists) expected += texts_size(*list);
  std::string out;
  CompactSink sink(out, expected);
  sink.put(R"({"script_slug":)");
  sink.text(v.script_slug);
  sink.put(R"(,"zip_path":)");
  sink.text(v.zip_path);
  sink.put(R"(,"local_path":)");
  sink.text(v.local_path);
  sink.put(R"(,"total_files":)");
  sink.number(std::uint64_t{v.total_files});
  for (const auto& [key, list] : file_lists) {
    sink.put(key);
    put_files(sink, *list);
  }
  for (const auto& [key, list] : text_lists) {
    sink.put(key);
    put_texts(sink, *list);
  }
  for (const auto& [key, count] : counts) {
    sink.put(key);
    sink.number(std::uint64_t{count});
  }
  sink.put("}}");
  sink.finish();
  return out;
}

void to_json(RecordJson& j, const ComparedFile& v) {
  j = RecordJson::object();
  j["path"] = v.path;
  j["category"] = to_name(v.category);
  j["zip_size"] = v.zip_size;
  j["local_size"] = v.local_size;
  j["status"] = to_name(v.status);
}

void to_json(RecordJson& j, const ComparisonSummary& v) {
  j = RecordJson::object();
  j["unchanged_count"] = v.unchanged_count;
  j["modified_count"] = v.modified_count;
  j["new_count"] = v.new_count;
  j["deleted_count"] = v.deleted_count;
  j["config_conflict_count"] = v.config_conflict_count;
  j["escrow_count"] = v.escrow_count;
  j["sql_count"] = v.sql_count;
}

void to_json(RecordJson& j, const AlienComparison& v) {
  j = RecordJson::object();
  j["script_slug"] = v.script_slug;
  j["zip_path"] = v.zip_path;
  j["local_path"] = v.local_path;
  j["total_files"] = v.total_files;
  j["unchanged"] = records(v.unchanged);
  j["modified"] = records(v.modified);
  j["new_files"] = records(v.new_files);
  j["deleted"] = records(v.deleted);
  j["config_conflicts"] = records(v.config_conflicts);
  j["escrow_files"] = texts(v.escrow_files);
  j["sql_files"] = texts(v.sql_files);
  j["new_resources"] = texts(v.new_resources);
  // The summary is placed last, which is also where to_compact_json writes it.
  j["summary"] = RecordJson(v.summary);
}

void to_json(RecordJson& j, const DownloadResult& v) {
  j = RecordJson::object();
  j["zip_path"] = v.zip_path;
  j["version"] = v.version;
  j["size_bytes"] = v.size_bytes;
}

void to_json(RecordJson& j, const PlannedAction& v) {
  j = RecordJson::object();
  j["path"] = v.path;
  j["action"] = to_name(v.action);
  j["status"] = to_name(v.status);
  j["detail"] = v.detail;
}

void to_json(RecordJson& j, const UpdatePlan& v) {
  j = RecordJson::object();
  j["script_slug"] = v.script_slug;
  j["from_version"] = v.from_version;
  j["to_version"] = v.to_version;
  j["backup_id"] = v.backup_id;
  j["actions"] = records(v.actions);
  j["total_files"] = v.total_files;
  j["escrow_count"] = v.escrow_count;
  j["config_count"] = v.config_count;
  j["sql_count"] = v.sql_count;
  j["conflict_count"] = v.conflict_count;
}

void to_json(RecordJson& j, const ApplyResult& v) {
  j = RecordJson::object();
  j["success"] = v.success;
  j["backup_id"] = v.backup_id;
  j["applied"] = v.applied;
  j["skipped"] = v.skipped;
  j["conflicts"] = v.conflicts;
  j["failed"] = v.failed;
  j["actions"] = records(v.actions);
  j["message"] = v.message;
}

// This goes through the CompactSink path rather than dump. The header describes that path as
// giving the same bytes as dump(-1, ' ', false, replace).
std::string write_compact(const RecordJson& j) {
  std::string out;
  append_compact(out, j);
  return out;
}

std::string write_compact(const KeyedObject& j) {
  std::string out;
  append_compact(out, j);
  return out;
}

// Indentation is two spaces. Invalid UTF-8 in strings is replaced instead of throwing, as in the
// compact form.
std::string write_pretty(const RecordJson& j) { return j.dump(2, ' ', false, error_handler_t::replace); }

// The whole text becomes one quoted JSON string, with U+FFFD for each invalid byte.
std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

}  // namespace kestravon
