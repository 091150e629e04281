#include "scanner/resources_dir.h"

#include "lib/not_built.h"

namespace kestravon {

std::expected<std::string, std::string> resolve_resources_dir(const std::string&) {
  return std::unexpected(not_built("validate_server_directory"));
}

std::optional<std::string> find_script_folders(const std::filesystem::path&, const std::string&, std::uint32_t) {
  return std::nullopt;
}

}  // namespace kestravon
