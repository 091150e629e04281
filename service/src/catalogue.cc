#include "catalogue.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace kestravon::service {
namespace {

using nlohmann::json;

const json& list_of(const json& catalogue, const std::string& key) {
  // A function-local static, so the reference returned for a missing or non-array key stays valid
  // after the call.
  static const json empty = json::array();
  if (!catalogue.is_object()) return empty;
  auto it = catalogue.find(key);
  return it != catalogue.end() && it->is_array() ? *it : empty;
}

std::string text_of(const json& record, const char* key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A bundle id as text, whether the catalogue writes it as a number or a string.
std::optional<std::string> bundle_of(const json& record) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find("bundle_id");
  if (it == record.end() || it->is_null()) return std::nullopt;
  // An empty string counts as no bundle, like a missing or null id.
  if (it->is_string()) return it->get<std::string>().empty() ? std::nullopt : std::optional(it->get<std::string>());
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  // Any other JSON type, such as a float or an object, is compared as its serialized text.
  return it->dump();
}

}  // namespace

std::expected<json, std::string> load_catalogue(const std::filesystem::path& data_dir) {
  const auto file = data_dir / "catalogue.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("Cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions off, bad JSON yields a discarded value instead of throwing, which the next
  // line turns into the error message.
  json doc = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::unexpected(file.string() + " is not a JSON object");
  return doc;
}

json list_reply(const json& catalogue, const std::string& key, std::size_t limit) {
  const json& list = list_of(catalogue, key);
  json out = json::array();
  // limit defaults to the largest size_t, so without one the whole list is copied.
  for (std::size_t i = 0; i < list.size() && i < limit; ++i) out.push_back(list[i]);
  return json{{key, std::move(out)}};
}

json registered_scripts(const json& catalogue, std::string_view slugs) {
  std::vector<std::string> names;
  // Splits on commas and skips empty pieces: "radio,,x," gives radio and x, and "" gives no names.
  // The loop runs while start <= size so the last piece, which has no comma after it, is taken
  // too.
  for (std::size_t start = 0; start <= slugs.size();) {
    std::size_t comma = slugs.find(',', start);
    if (comma == std::string_view::npos) comma = slugs.size();
    if (comma > start) names.emplace_back(slugs.substr(start, comma - start));
    start = comma + 1;
  }
  json out = json::array();
  // Output follows catalogue order, not the order of the names, and a name repeated in the request
  // does not repeat a script.
  for (const json& script : list_of(catalogue, "scripts")) {
    if (std::ranges::find(names, text_of(script, "slug")) != names.end()) out.push_back(script);
  }
  return json{{"scripts", std::move(out)}};
}

json script_manifests(const json& catalogue, std::string_view slug, const std::optional<std::string>& bundle_id) {
  std::vector<json> picked;
  for (const json& manifest : list_of(catalogue, "manifests")) {
    if (text_of(manifest, "script_slug") != slug) continue;
    const auto own = bundle_of(manifest);
    // A manifest is dropped only when both it and the request name a bundle and the two differ; a
    // manifest with no bundle always passes. With bundle_id "5", a manifest with bundle_id 5
    // passes (it reads as "5") and one with "6" is dropped.
    if (bundle_id && !bundle_id->empty() && own && *own != *bundle_id) continue;
    picked.push_back(manifest);
  }
  // RFC 3339 texts of one offset sort as text.
  std::ranges::stable_sort(
      picked, [](const json& a, const json& b) { return text_of(a, "created_at") > text_of(b, "created_at"); });
  return json{{"manifests", json(std::move(picked))}};
}

json agent_version(const json& catalogue) {
  if (catalogue.is_object()) {
    auto it = catalogue.find("agent");
    if (it != catalogue.end() && it->is_object()) return *it;
  }
  return json::object();
}

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
  });
}

std::optional<ArchiveChoice> archive_for(const json& catalogue, const std::filesystem::path& data_dir,
                                         std::string_view slug, const std::optional<std::string>& version) {
  std::optional<std::string> wanted = version;
  // An unknown script leaves wanted empty and ends in nullopt; a script without latest_version
  // gives "", which matches only an archive whose version is empty or missing.
  if (!wanted) {
    for (const json& script : list_of(catalogue, "scripts")) {
      if (text_of(script, "slug") == slug) {
        wanted = text_of(script, "latest_version");
        break;
      }
    }
  }
  if (!wanted) return std::nullopt;
  for (const json& archive : list_of(catalogue, "archives")) {
    if (text_of(archive, "slug") != slug || text_of(archive, "version") != *wanted) continue;
    const std::string file = text_of(archive, "file");
    // The first archive entry matching slug and version decides: if its file name is not plain the
    // download is refused rather than another entry tried.
    if (!is_plain_file_name(file)) return std::nullopt;
    return ArchiveChoice{data_dir / "archives" / file, *wanted};
  }
  return std::nullopt;
}

}  // namespace kestravon::service
