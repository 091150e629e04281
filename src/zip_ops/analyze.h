// Analysis of an update archive.
#pragma once

#include <expected>
#include <string>

#include "lib/records.h"

namespace kestravon {

[[nodiscard]] std::expected<ZipAnalysis, std::string> analyze_zip(const std::string& zip_path);

}  // namespace kestravon
