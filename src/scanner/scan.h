// The resource scan of a server: every installed resource with its manifest's
// name and version and the classification of its files.
#pragma once

#include <expected>
#include <string>

#include "lib/records.h"

namespace kestravon {

// Resolves the resources folder of server_path, reads every resource found
// below it and answers them sorted by lower-cased name (stable). The only
// failures are those of resolve_resources_dir, passed on unchanged.
[[nodiscard]] std::expected<ScanResult, std::string> scan_server(const std::string& server_path);

}  // namespace kestravon
