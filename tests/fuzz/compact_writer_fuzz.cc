// The replies' compact writer against nlohmann's own dump() on arbitrary bytes:
// the bytes as one text, as keys and values of an object, (when they parse) as a
// JSON value with its numbers and nesting, and as the paths of the records
// written straight from their fields. Any difference is a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lib/compact_writer.h"
#include "lib/json_forms.h"

namespace {

template <class Json>
std::string dumped(const Json& j) {
  return j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

template <class Json>
void same(const Json& j) {
  std::string written;
  kestravon::append_compact(written, j);
  if (written != dumped(j)) std::abort();
}

// The lines as the paths of an analysis and a comparison, spread over their lists.
void same_records(const std::vector<std::string>& lines) {
  kestravon::ZipAnalysis analysis;
  kestravon::AlienComparison comparison;
  std::vector<kestravon::ComparedFile>* file_lists[] = {&comparison.unchanged, &comparison.modified,
                                                        &comparison.new_files, &comparison.deleted,
                                                        &comparison.config_conflicts};
  std::vector<std::string>* text_lists[] = {
      &analysis.config_files,     &analysis.escrow_files,   &analysis.sql_files,   &analysis.regular_files,
      &analysis.resource_folders, &comparison.escrow_files, &comparison.sql_files, &comparison.new_resources};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::uint64_t size = std::hash<std::string>{}(line) >> (i % 64);
    const auto category = static_cast<kestravon::FileCategory>(i % 5);
    analysis.files.push_back({line, size, category});
    file_lists[i % 5]->push_back({line, category, size, size / 3, static_cast<kestravon::FileStatus>(i % 5)});
    text_lists[i % 8]->push_back(line);
  }
  if (!lines.empty()) {
    analysis.zip_path = comparison.zip_path = lines.front();
    analysis.detected_script = comparison.script_slug = lines.back();
    comparison.local_path = lines[lines.size() / 2];
    if (lines.size() % 2 == 0) analysis.root_folder = lines[lines.size() / 3];
  }
  analysis.total_files = static_cast<std::uint32_t>(lines.size());
  analysis.total_size = ~std::uint64_t{0} / (lines.size() + 1);
  analysis.has_fxmanifest = lines.size() % 3 == 0;
  comparison.total_files = analysis.total_files;
  comparison.summary.sql_count = analysis.total_files * 7;
  if (kestravon::to_compact_json(analysis) != dumped(kestravon::RecordJson(analysis))) std::abort();
  if (kestravon::to_compact_json(comparison) != dumped(kestravon::RecordJson(comparison))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  same(nlohmann::json(std::string(text)));

  // Lines as alternating keys and values.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  std::string key;
  bool is_key = true;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string piece(text.substr(start, end - start));
    lines.push_back(piece);
    if (is_key) {
      key = piece;
    } else {
      object[key] = piece;
    }
    is_key = !is_key;
    start = end + 1;
  }
  same(object);
  same_records(lines);

  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_discarded()) {
    same(parsed);
    same(nlohmann::ordered_json::parse(text, nullptr, false));
  }
  return 0;
}
