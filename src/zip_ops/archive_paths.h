// The layout rules shared by every archive operation: the archive's wrapping
// folder and leading category folders. Which member paths may be written is a
// path rule (platform/fs/path_rules.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/zip/zip_reader.h"

namespace kestravon {

// The first segment of member 0's normalised name (the empty text when the name
// begins with "/"); none when the archive is empty, member 0 cannot be opened, or
// its name holds no "/". Folder or file, only member 0 counts.
[[nodiscard]] std::optional<std::string> zip_root_folder(const zip::ZipArchive& archive);

// path without its leading category folders ("[name]/" segments, "[]" included):
// "[esx]/[jobs]/police/client.lua" → "police/client.lua". A single segment such as
// "[esx]" is never dropped, and only leading segments are.
[[nodiscard]] std::string strip_category_prefix(std::string_view path);
// The same as a view into path.
[[nodiscard]] std::string_view category_prefix_stripped(std::string_view path);

// name less "root/" when a root is given and name begins with it.
[[nodiscard]] std::string_view strip_root(std::string_view name, const std::optional<std::string>& root);

// A member's archive path: its name with every "\" as "/", less "root/"
// (strip_root), less its leading category folders (category_prefix_stripped).
// A view into name, or into buffer when the name holds a "\".
[[nodiscard]] std::string_view archive_path(std::string_view name, const std::optional<std::string>& root,
                                            std::string& buffer);

}  // namespace kestravon
