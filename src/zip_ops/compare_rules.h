// How the archive comparison reads an archive: single or multi mode, which
// installed folders it looks for, and the kind of each compared file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/records.h"

namespace kestravon {

// Single mode compares paths relative to one resource's folder; multi mode
// compares paths that begin with one of the archive's resource folders.
enum class CompareMode { Single, Multi };

// Single when the archive has no resource folder but a top-level manifest, or
// exactly one resource folder that is also its root folder; otherwise multi.
[[nodiscard]] CompareMode compare_mode(const ZipAnalysis& analysis);

// The names of the installed folders to look for. Single: the first present of
// the first resource folder, the detected script and the root folder (none when
// all are absent or empty). Multi: the resource folders in order.
[[nodiscard]] std::vector<std::string> compared_folder_names(const ZipAnalysis& analysis, CompareMode mode);

// The archive's resource folders joined with ", ", else its detected script, else "".
[[nodiscard]] std::string comparison_slug(const ZipAnalysis& analysis);

// low: the whole path lower-cased; file: its last segment lower-cased.
[[nodiscard]] bool is_compared_config(std::string_view low, std::string_view file);

// The category of a compared file: Escrow, Sql, Config, Manifest, Regular, the
// first that applies.
[[nodiscard]] FileCategory compared_category(std::string_view file, bool escrow, bool config);

}  // namespace kestravon
