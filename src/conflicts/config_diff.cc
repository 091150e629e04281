#include "conflicts/config_diff.h"

#include "lib/not_built.h"

namespace kestravon {

std::expected<KeyedObject, std::string> read_config_diff(const std::string&, const std::string&,
                                                         const std::string&) {
  return std::unexpected(not_built("read_config_diff"));
}

std::expected<std::string, std::string> write_merged_config(const std::string&, const std::string&,
                                                            const std::string&, const std::string&) {
  return std::unexpected(not_built("write_merged_config"));
}

}  // namespace kestravon
