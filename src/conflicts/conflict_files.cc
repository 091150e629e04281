#include "conflicts/conflict_files.h"

#include "lib/not_built.h"

namespace kestravon {

std::expected<KeyedObject, std::string> scan_conflicts(const std::string&) {
  return std::unexpected(not_built("scan_conflicts"));
}

std::expected<std::string, std::string> resolve_conflict(const std::string&, const std::string&, const std::string&,
                                                         const std::optional<std::string>&) {
  return std::unexpected(not_built("resolve_conflict"));
}

}  // namespace kestravon
