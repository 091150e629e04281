// The line diff of a configuration file, and merged writes.
#pragma once

#include <expected>
#include <string>

#include "lib/json_forms.h"

namespace kestravon {

// The ConfigDiff as a key-by-key object, or the failure message.
[[nodiscard]] std::expected<KeyedObject, std::string> read_config_diff(const std::string& server_path,
                                                                      const std::string& zip_path,
                                                                      const std::string& file_path);
[[nodiscard]] std::expected<std::string, std::string> write_merged_config(const std::string& server_path,
                                                                         const std::string& script_slug,
                                                                         const std::string& file_path,
                                                                         const std::string& merged_content);

}  // namespace kestravon
