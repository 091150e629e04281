#include "updater/update_apply.h"

#include "lib/not_built.h"

namespace kestravon {

std::expected<ApplyResult, std::string> apply_update_files(const std::string&, const std::string&,
                                                           const UpdateManifest&) {
  return std::unexpected(not_built("apply_update"));
}

}  // namespace kestravon
