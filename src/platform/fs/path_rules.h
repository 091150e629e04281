// The path rules for paths that come from outside (archive member names,
// selected archive paths, merged-text keys, backup ids, conflict pairs): which
// separators count, and the refusal of roots, drives, ".." and NUL bytes, so
// that such a path only ever names something below the folder it is joined to.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestravon {

// Every "\" of text from position from on replaced by "/", in place.
void to_forward_slashes(std::string& text, std::size_t from = 0);

// An archive member's name with every "\" replaced by "/".
[[nodiscard]] std::string normalize_member_name(std::string_view name);
// The same without a copy when the name holds no "\": name itself, else the
// normalised name put in buffer.
[[nodiscard]] std::string_view normalized_member_name(std::string_view name, std::string& buffer);

// True when a "/"-separated path may be joined under a target folder: not empty,
// no leading "/" (root or "//server/share"), no drive ("C:" first), no ".."
// component and no NUL byte. Meant for normalised member names, so "\" is an
// ordinary character here; paths that come from the interface take
// is_clean_relative_path instead.
[[nodiscard]] bool is_plain_relative_path(std::string_view path);

// True when path names something strictly below the folder it is joined to,
// after every cut and normalisation: not empty, no NUL byte, no leading
// separator, and no component (split at "/" and at "\") that is empty, ".",
// ".." or a drive. What fails is never joined, so a doubled separator
// cannot turn the rest into a root.
[[nodiscard]] bool is_clean_relative_path(std::string_view path);

// True when name can name one entry directly inside a folder: not empty, not
// "." or "..", and without "/", "\", ":" or a NUL byte.
[[nodiscard]] bool is_plain_component(std::string_view name);

// True when one of path's components (split the system's way) is "..".
[[nodiscard]] bool has_parent_step(const std::filesystem::path& path);

}  // namespace kestravon
