#include "updater/update_plan.h"

#include "lib/not_built.h"

namespace kestravon {

std::expected<UpdatePlan, std::string> build_update_plan(const std::string&, const std::string&,
                                                         const UpdateManifest&) {
  return std::unexpected(not_built("plan_update"));
}

}  // namespace kestravon
