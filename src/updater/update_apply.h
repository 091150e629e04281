// Manifest-driven update: applying.
#pragma once

#include <expected>
#include <string>

#include "lib/records.h"

namespace kestravon {

[[nodiscard]] std::expected<ApplyResult, std::string> apply_update_files(const std::string& server_path,
                                                                        const std::string& zip_path,
                                                                        const UpdateManifest& manifest);

}  // namespace kestravon
