// The resource scan of a server.
#pragma once

#include <expected>
#include <string>

#include "lib/records.h"

namespace kestravon {

[[nodiscard]] std::expected<ScanResult, std::string> scan_server(const std::string& server_path);

}  // namespace kestravon
