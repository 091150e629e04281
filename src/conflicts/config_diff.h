// The line diff of one configuration file between the installed copy and an
// update archive's copy, and writing a merged text over an installed file.
#pragma once

#include <expected>
#include <string>

#include "lib/json_forms.h"

namespace kestravon {

// The ConfigDiff (change_count, file_path, local_line_count, operations,
// zip_line_count) as a key-by-key object. file_path is the archive path; the
// installed copy is found through the archive's resource folders or its
// detected script, and counts as empty when it is missing. Fails with the
// message of the resolution, the analysis or the member read, "Cannot locate
// script on server for path: ", "Cannot read local file: ", or "Binary file -
// cannot display diff" when either copy has a zero byte among its first 512
// bytes or the installed copy is not UTF-8.
[[nodiscard]] std::expected<KeyedObject, std::string> read_config_diff(const std::string& server_path,
                                                                       const std::string& zip_path,
                                                                       const std::string& file_path);

// The same answer as the compact reply text (write_compact of the object
// above), streamed from the diff without building the object; the failures
// are the same.
[[nodiscard]] std::expected<std::string, std::string> read_config_diff_compact(const std::string& server_path,
                                                                               const std::string& zip_path,
                                                                               const std::string& file_path);

// Writes merged_content over file_path inside the script's folder after
// copying the current file to its ".kestravon-backup" safety copy (one more
// "." for a name without an extension). A file_path that is absolute, names a
// drive or climbs with ".." is refused before anything is touched. Answers
// "Merged config written: " + file_path.
[[nodiscard]] std::expected<std::string, std::string> write_merged_config(const std::string& server_path,
                                                                          const std::string& script_slug,
                                                                          const std::string& file_path,
                                                                          const std::string& merged_content);

}  // namespace kestravon
