#include "conflicts/config_diff.h"

#include "lib/not_built.h"

namespace kestravon {

std::expected<KeyedObject, std::string> read_config_diff(const std::string&, const std::string&,
                                                         const std::string&) {
  return std::unexpected(not_built("read_config_diff"));
}

}  // namespace kestravon
