// The command functions that only adapt their arguments before calling the
// operation of another module.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lib/records.h"

namespace kestravon {

// Every backup when script_slug is none, else those of that script.
BackupList list_backups(const std::optional<std::string>& script_slug);

// Downloads from the build's service API (the service endpoint + "/api").
[[nodiscard]] std::expected<DownloadResult, std::string> download_update(const std::string& script_slug,
                                                                         const std::optional<std::string>& version);

// Resolves server_path to its resources folder (its failure is the answer),
// then compares the archive with it. script_slug is taken but not used.
[[nodiscard]] std::expected<AlienComparison, std::string> alien_analyze(const std::string& server_path,
                                                                        const std::string& zip_path,
                                                                        const std::string& script_slug);

// Both read manifest (an object or an array) before anything else; a manifest
// that cannot be read answers "Invalid manifest: " + the reader's message.
[[nodiscard]] std::expected<UpdatePlan, std::string> plan_update(const std::string& server_path,
                                                                 const std::string& zip_path,
                                                                 const nlohmann::json& manifest);
[[nodiscard]] std::expected<ApplyResult, std::string> apply_update(const std::string& server_path,
                                                                   const std::string& zip_path,
                                                                   const nlohmann::json& manifest);

}  // namespace kestravon
