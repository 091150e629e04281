// Conflict files beside edited configuration files: how they are named, and
// listing and settling them.
//
// When an update meets a configuration file that the owner has edited, it
// leaves the file alone and writes the new version beside it under the file's
// name followed by ".kestravon-new" (a name without an extension gets one more
// "." first: Makefile -> Makefile..kestravon-new). The owner later keeps the
// local file, takes the new version or writes a merged text; the conflict file
// is then deleted.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json_forms.h"

namespace kestravon {

inline constexpr std::string_view kConflictSuffix = ".kestravon-new";

// text with every occurrence of ".kestravon-new" removed, searching from left
// to right without overlaps (a single pass: what the removal joins up is kept).
[[nodiscard]] std::string strip_conflict_suffix(std::string_view text);

// The conflict file's name for a file named file_name: the name followed by
// ".kestravon-new", with one more "." first when the name has no extension (no
// non-empty part after a last "." that is not its first character).
[[nodiscard]] std::string conflict_file_name(std::string_view file_name);

// The name of the local file that the conflict file conflict_name belongs to:
// strip_conflict_suffix of the name, less the "." that conflict_file_name adds
// to a name without an extension (so Makefile..kestravon-new pairs with Makefile,
// not with "Makefile.").
[[nodiscard]] std::string conflict_local_name(std::string_view conflict_name);

// Every conflict file under the server's resources folder (down to depth 8,
// links not followed), with both texts, their sizes, the owning resource and
// the number of differing lines (a text above kMaxTextBytes is not read and
// carries the "(binary or unreadable)" placeholder): the ConflictList as a key-by-key object
// {conflicts: [ConflictEntry...], total}. Fails only with the message of the
// resources-folder resolution.
[[nodiscard]] std::expected<KeyedObject, std::string> scan_conflicts(const std::string& server_path);

// Settles one conflict file. new_path must name a conflict file and
// original_path its local file in the same folder; otherwise nothing is
// touched. action is "keep_mine" (delete the conflict file), "accept_new" (copy
// it over the local file, then delete it) or "merge" (write merged_content to
// the local file, then delete the conflict file). Answers the success message
// or the failure message of the step that failed; earlier steps stay done.
// Holds the write lock of the folder the file lies in (lock_script_folder)
// and refuses an original whose way there passes through a linked folder
// (kLinkedPath); a local file that is a link is replaced, never written through.
[[nodiscard]] std::expected<std::string, std::string> resolve_conflict(
    const std::string& original_path, const std::string& new_path, const std::string& action,
    const std::optional<std::string>& merged_content);

}  // namespace kestravon
