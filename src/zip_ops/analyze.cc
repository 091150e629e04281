#include "zip_ops/analyze.h"

#include "lib/not_built.h"

namespace kestravon {

std::expected<ZipAnalysis, std::string> analyze_zip(const std::string&) {
  return std::unexpected(not_built("analyze_zip"));
}

}  // namespace kestravon
