// The containment rule for paths that come from outside (selected archive
// paths, merged-text keys, a file inside a script folder): such a path may only
// name something below the folder it is joined to.
#pragma once

#include <string_view>

namespace kestravon {

// True when path is relative and none of its components, split at "/" and at
// "\", is "..", a root or a drive (such as "C:"). Empty components and "." are
// harmless and allowed; the empty path is allowed too (it names the folder).
// Archive member names, already normalised to "/", take is_plain_relative_path
// (zip_ops/archive_paths.h), which refuses the empty path.
[[nodiscard]] bool is_contained_relative_path(std::string_view path);

// True when name can name one entry directly inside a folder: not empty, not
// "." or "..", and without "/", "\" or ":".
[[nodiscard]] bool is_plain_component(std::string_view name);

}  // namespace kestravon
