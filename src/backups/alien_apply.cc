#include "backups/alien_apply.h"

#include "lib/not_built.h"

namespace kestravon {

std::expected<KeyedObject, std::string> alien_apply(const std::string&, const std::string&,
                                                    const std::vector<std::string>&,
                                                    const std::map<std::string, std::string>&,
                                                    const std::vector<std::string>&) {
  return std::unexpected(not_built("alien_apply"));
}

}  // namespace kestravon
