// The rules by which applying a manifest-driven update handles one extracted
// file. They look at the file's path and, for Lua files, its bytes; the
// archive analysis' categories play no part here.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/records.h"
#include "placement/placement.h"
#include "updater/update_paths.h"

namespace kestravon {

// A configuration file for applying: lower_path (the extracted path, lower-cased)
// contains "config", or ends with "shared.lua", "settings.lua", "locales.lua",
// ".yaml" or ".yml", or ends with ".json" and does not contain "package".
[[nodiscard]] bool is_update_config_path(std::string_view lower_path);

// An encrypted or compiled file by content: at least 11 bytes, and a NUL among
// the first 100 bytes or bytes that are not valid UTF-8. An unreadable file is not.
[[nodiscard]] bool has_protected_content(const std::filesystem::path& source);

// Creates target's missing parent folders, then copies source over target
// whole through placement, so a failed copy leaves target as it was. Fails
// with "Failed to create directory: " or "Failed to copy file: " and the
// system's error text.
[[nodiscard]] std::expected<void, std::string> copy_with_dirs(const std::filesystem::path& source,
                                                              const std::filesystem::path& target,
                                                              Placement& placement);

// Handles the extracted file path (as the extraction listed it), found at
// source, whose installed copy is target, by the first rule that holds:
// protected (listed in the manifest, or a Lua file with protected content),
// SQL, ordinary (or any file under force_replace), marked configuration (new
// version written beside it as a conflict file), other configuration. The
// answer carries the outcome: status Applied, Conflict or Failed. The file
// is written through placement (Placement::put): moved there when may_move
// (nothing reads source after it), else copied. protected_paths:
// protected_path_set(manifest).
[[nodiscard]] PlannedAction apply_file(const std::string& path, const std::filesystem::path& source,
                                       const std::filesystem::path& target, const UpdateManifest& manifest,
                                       const PathSet& protected_paths, Placement& placement, bool may_move = false);

}  // namespace kestravon
