#include "zip_ops/compare.h"

#include "lib/not_built.h"

namespace kestravon {

std::expected<AlienComparison, std::string> compare_zip_with_server(const std::string&, const std::string&) {
  return std::unexpected(not_built("alien_analyze"));
}

}  // namespace kestravon
