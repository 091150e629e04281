#include "scanner/scan.h"

#include "lib/not_built.h"

namespace kestravon {

std::expected<ScanResult, std::string> scan_server(const std::string&) {
  return std::unexpected(not_built("scan_resources"));
}

}  // namespace kestravon
