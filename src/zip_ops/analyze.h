// Analysis of an update archive.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "lib/records.h"

namespace kestravon {

[[nodiscard]] std::expected<ZipAnalysis, std::string> analyze_zip(const std::string& zip_path);

// An analysis made for an update of the script named script: beside each of
// the analysis' files, the archive's other resource that holds it, if any
// (ResourceMembers).
struct ScriptAnalysis {
  ZipAnalysis analysis;
  std::vector<std::optional<std::string>> foreign;  // one per analysis.files, in order
  std::optional<std::string> own_folder;            // the script's resource folder in the archive
};

// analyze_zip, with the same failures, and the owners of its files.
[[nodiscard]] std::expected<ScriptAnalysis, std::string> analyze_zip_for_script(const std::string& zip_path,
                                                                                const std::string& script);

}  // namespace kestravon
