// Downloading an update archive from the service, and the downloads folder.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "lib/records.h"

namespace kestravon {

[[nodiscard]] std::expected<DownloadResult, std::string> download_update_zip(const std::string& api_base,
                                                                            const std::string& slug,
                                                                            const std::optional<std::string>& version);

// Removes downloaded archives older than a day; answers how many entries it counted.
std::uint32_t cleanup_downloads();

}  // namespace kestravon
