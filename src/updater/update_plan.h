// Manifest-driven update: planning.
#pragma once

#include <expected>
#include <string>

#include "lib/records.h"

namespace kestravon {

[[nodiscard]] std::expected<UpdatePlan, std::string> build_update_plan(const std::string& server_path,
                                                                      const std::string& zip_path,
                                                                      const UpdateManifest& manifest);

}  // namespace kestravon
