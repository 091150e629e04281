// The rules by which applying a manifest-driven update handles one extracted
// file. They look at the file's path and, for Lua files, its bytes; the
// archive analysis' categories play no part here.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/records.h"
#include "platform/fs/flush.h"
#include "platform/fs/replaced_files.h"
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
// whole (fs::copy_file_whole), so a failed copy leaves target as it was. The
// folders written are added to flushes. Fails with "Failed to create
// directory: " or "Failed to copy file: " and the system's error text. The
// file replaced is kept in replaced when set (fs::WriteOptions).
[[nodiscard]] std::expected<void, std::string> copy_with_dirs(const std::filesystem::path& source,
                                                              const std::filesystem::path& target,
                                                              fs::FolderFlushes& flushes,
                                                              fs::ReplacedFiles* replaced = nullptr);

// How an extracted file reaches its place. A source that nothing reads after
// it may be moved there (a rename, with copying as the fallback when the two
// folders lie on different volumes); the file that lands is the same.
// MovedFlushed: as MayMove, and its bytes are on disk already (its file
// system was flushed after they were written), so a move does not flush it.
enum class SourceUse { Copy, MayMove, MoveFlushed };

// Handles the extracted file path (as the extraction listed it), found at
// source, whose installed copy is target, by the first rule that holds:
// protected (listed in the manifest, or a Lua file with protected content),
// SQL, ordinary (or any file under force_replace), marked configuration (new
// version written beside it as a conflict file), other configuration. The
// answer carries the outcome: status Applied, Conflict or Failed. Every file
// is flushed before it takes its name; the folders written are added to
// flushes, for the caller to flush once. protected_paths:
// protected_path_set(manifest). A file replaced is kept in replaced when set
// (fs::WriteOptions).
[[nodiscard]] PlannedAction apply_file(const std::string& path, const std::filesystem::path& source,
                                       const std::filesystem::path& target, const UpdateManifest& manifest,
                                       const PathSet& protected_paths, fs::FolderFlushes& flushes,
                                       SourceUse use = SourceUse::Copy, fs::ReplacedFiles* replaced = nullptr);

}  // namespace kestravon
