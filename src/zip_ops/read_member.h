// Reading one archive member as text, for the configuration diff.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace kestravon {

// The content of the member that file_path names, found by its whole name (with
// prefix + "/" first when a prefix is given) or by its name less category folders
// (and less prefix + "/"). Failures: "Cannot open ZIP: …", "Invalid ZIP: …",
// "File '<file_path>' not found in ZIP", "Read error: …",
// "Binary file - cannot display diff" (content that is not valid UTF-8),
// "File too large - cannot display diff (over 2 MiB)" (a member whose recorded
// size exceeds kMaxTextBytes; it is not read).
[[nodiscard]] std::expected<std::string, std::string> read_zip_file(const std::string& zip_path,
                                                                    const std::string& file_path,
                                                                    const std::optional<std::string>& prefix);

}  // namespace kestravon
