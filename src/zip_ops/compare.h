// Comparison of an update archive with the installed scripts.
#pragma once

#include <expected>
#include <string>

#include "lib/records.h"

namespace kestravon {

[[nodiscard]] std::expected<AlienComparison, std::string> compare_zip_with_server(const std::string& zip_path,
                                                                                 const std::string& resources_dir);

}  // namespace kestravon
