// Downloading an update archive from the service into the downloads folder,
// and clearing old archives out of that folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/records.h"

namespace kestravon {

// <per-user roaming application-data folder>/Kestravon/downloads; nullopt
// when the account has no home to hold one. Creates nothing.
std::optional<std::filesystem::path> downloads_dir();

// Fetches <api_base>/scripts/<slug>/download (with "?version=<version>" when
// a version is given) and saves the body as <slug>_<reported version>.zip in
// downloads_dir(), replacing any file of that name. The body is streamed to a
// temporary file beside it and renamed on success, so a failed download
// leaves an earlier archive of that name intact and no partial file behind.
// A name the folder cannot take ("Failed to create file: File name too long")
// is refused before the body is received. Failure: a message for the user.
[[nodiscard]] std::expected<DownloadResult, std::string> download_update_zip(const std::string& api_base,
                                                                             const std::string& slug,
                                                                             const std::optional<std::string>& version);

// Removes downloaded archives older than a day; answers how many entries it counted.
std::uint32_t cleanup_downloads();

// cleanup_downloads over dir at the time now: each direct entry named *.zip
// (lower case) whose last write lies more than 86400 whole seconds before now
// is removed as a file and counted, whether or not the removal succeeds.
// Entries written after now are kept. A folder that cannot be read counts 0.
std::uint32_t cleanup_downloads_in(const std::filesystem::path& dir, std::filesystem::file_time_type now);

}  // namespace kestravon
