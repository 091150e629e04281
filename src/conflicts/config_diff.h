// The line diff of one configuration file between the installed copy and an
// update archive's copy, and writing a merged text over an installed file.
#pragma once

#include <expected>
#include <string>

#include "lib/compact_writer.h"
#include "lib/json_forms.h"

namespace kestravon {

// The refusal of a file path that a link below the script folder would lead
// elsewhere; the path follows it.
inline constexpr const char* kLinkedPath = "Path passes through a link inside the script folder: ";

// The ConfigDiff (change_count, file_path, local_line_count, operations,
// zip_line_count) as a key-by-key object. file_path is the archive path; the
// installed copy is found through the archive's resource folders or its
// detected script, and counts as empty when it is missing. Fails with the
// message of the resolution, the analysis or the member read, "Cannot locate
// script on server for path: ", "Path is not inside the script folder: ",
// kLinkedPath (the file or a folder on its way is a link), "Cannot read local
// file: ", or "Binary file -
// cannot display diff" when either copy has a zero byte among its first 512
// bytes or the installed copy is not UTF-8, or "File too large - cannot
// display diff (over 2 MiB)" when either copy holds more than kMaxTextBytes.
[[nodiscard]] std::expected<KeyedObject, std::string> read_config_diff(const std::string& server_path,
                                                                       const std::string& zip_path,
                                                                       const std::string& file_path);

// The same answer as the compact reply text (write_compact of the object
// above), streamed from the diff without building the object; the failures
// are the same.
[[nodiscard]] std::expected<std::string, std::string> read_config_diff_compact(const std::string& server_path,
                                                                               const std::string& zip_path,
                                                                               const std::string& file_path);

// The same text handed to writer in pieces as it is written. A failure is
// known before the first byte, so writer receives either the whole reply or
// nothing.
[[nodiscard]] std::expected<void, std::string> write_config_diff(const std::string& server_path,
                                                                 const std::string& zip_path,
                                                                 const std::string& file_path, ReplyWriter& writer);

// Writes merged_content over file_path inside the script's folder after
// copying the current file to its ".kestravon-backup" safety copy (one more
// "." for a name without an extension). A file_path that is absolute, names a
// drive, or has an empty, "." or ".." component is refused before anything is
// touched, and so is
// one whose way passes through a linked folder (kLinkedPath). A file that is
// a link is replaced, never written through; its safety copy is the link.
// Holds the script folder's write lock (lock_script_folder) while it writes. Answers
// "Merged config written: " + file_path.
[[nodiscard]] std::expected<std::string, std::string> write_merged_config(const std::string& server_path,
                                                                          const std::string& script_slug,
                                                                          const std::string& file_path,
                                                                          const std::string& merged_content);

}  // namespace kestravon
