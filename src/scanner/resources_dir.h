// Finding the resources folder of a server, and folders by name below it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestravon {

// The resources folder for the folder the user chose, as text, or the failure message.
[[nodiscard]] std::expected<std::string, std::string> resolve_resources_dir(const std::string& path);

// The full path of the first folder named wanted below root, as text.
std::optional<std::string> find_script_folders(const std::filesystem::path& root, const std::string& wanted,
                                               std::uint32_t depth);

}  // namespace kestravon
