// The stand-in web service's data: one catalogue.json (scripts, manifests,
// partners, news, the program's latest release, the downloadable archives)
// beside a logos/ and an archives/ folder. Queries answer the reply bodies.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestravon::service {

// Reads and parses <data_dir>/catalogue.json. Fails with a message naming the file.
[[nodiscard]] std::expected<nlohmann::json, std::string> load_catalogue(const std::filesystem::path& data_dir);

// {"<key>": the catalogue's list under key}, at most limit items; an empty
// list when the catalogue has none.
nlohmann::json list_reply(const nlohmann::json& catalogue, const std::string& key,
                          std::size_t limit = static_cast<std::size_t>(-1));

// {"scripts": [...]}: the catalogue scripts whose slug is one of the
// comma-separated names. The root folder is accepted but narrows nothing.
nlohmann::json registered_scripts(const nlohmann::json& catalogue, std::string_view slugs);

// {"manifests": [...]}: the manifests of one script, newest first; with a
// bundle id, those of that bundle and those without any bundle.
nlohmann::json script_manifests(const nlohmann::json& catalogue, std::string_view slug,
                                const std::optional<std::string>& bundle_id);

// The program's latest release ({} when the catalogue names none).
nlohmann::json agent_version(const nlohmann::json& catalogue);

// A name made of letters, digits, ".", "-" and "_" only, not starting with ".":
// the only names the service opens in its logos/ and archives/ folders.
bool is_plain_file_name(std::string_view name);

struct ArchiveChoice {
  std::filesystem::path file;
  std::string version;
};

// The archive served for a script: the one listed for that version, or the
// one of the script's latest version when none is asked for.
std::optional<ArchiveChoice> archive_for(const nlohmann::json& catalogue, const std::filesystem::path& data_dir,
                                         std::string_view slug, const std::optional<std::string>& version);

}  // namespace kestravon::service
