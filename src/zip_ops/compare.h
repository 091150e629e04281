// Comparison of an update archive with the installed copy of the script or
// scripts it holds, file by file.
#pragma once

#include <expected>
#include <string>

#include "lib/records.h"

namespace kestravon {

// Analyses the archive at zip_path, finds its script folders below resources_dir
// by name, and sorts each compared archive file into unchanged, modified, new
// or configuration conflict; installed files that the archive lacks are listed
// as deleted. Contents are compared exactly (length and bytes), streamed, so
// memory stays bounded whatever the sizes. Failures: those of analyze_zip, then
// "Cannot open ZIP: …", "Invalid ZIP: …", "Cannot reopen ZIP: …".
[[nodiscard]] std::expected<AlienComparison, std::string> compare_zip_with_server(const std::string& zip_path,
                                                                                  const std::string& resources_dir);

}  // namespace kestravon
