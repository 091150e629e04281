// Conflict files beside edited configuration files: listing and settling them.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "lib/json_forms.h"

namespace kestravon {

// The ConflictList as a key-by-key object, or the failure message.
[[nodiscard]] std::expected<KeyedObject, std::string> scan_conflicts(const std::string& server_path);
[[nodiscard]] std::expected<std::string, std::string> resolve_conflict(const std::string& original_path,
                                                                      const std::string& new_path,
                                                                      const std::string& action,
                                                                      const std::optional<std::string>& merged_content);

}  // namespace kestravon
