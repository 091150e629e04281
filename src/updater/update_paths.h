// Where an update's files go: the installed script folder, and the leading
// folders cut off an archive path to make it relative to that folder.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "lib/records.h"

namespace kestravon {

// The full path of the installed folder named slug below the server's
// resources folder. Fails with the resolution's message, or with "Script
// 'SLUG' not found in server resources directory". A slug that is empty or
// holds a separator never names a folder, so it is not found.
[[nodiscard]] std::expected<std::string, std::string> locate_script_folder(const std::string& server_path,
                                                                          const std::string& slug);

// The prefix list: "SLUG/" (when the slug is not empty), then "NAME/" for each
// of the analysis' resource folders, then "ROOT/" when the root folder equals
// the detected script; each text once, in that order.
[[nodiscard]] std::vector<std::string> collect_zip_prefixes(const ZipAnalysis& analysis, const std::string& slug);

// path less the first prefix of the list that it begins with (byte for byte),
// or path unchanged when none matches.
[[nodiscard]] std::string strip_zip_prefix(std::string_view path, const std::vector<std::string>& prefixes);

}  // namespace kestravon
