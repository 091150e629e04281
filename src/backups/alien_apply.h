// Applying an archive with the owner's per-file choices.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "lib/json_forms.h"

namespace kestravon {

// The AlienApplyResult as a key-by-key object, or the failure message.
[[nodiscard]] std::expected<KeyedObject, std::string> alien_apply(const std::string& server_path,
                                                                 const std::string& zip_path,
                                                                 const std::vector<std::string>& selected_files,
                                                                 const std::map<std::string, std::string>& merged_configs,
                                                                 const std::vector<std::string>& resource_folders);

}  // namespace kestravon
