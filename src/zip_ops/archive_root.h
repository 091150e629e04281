// The root folder of an update archive: the one folder that wraps its files.
// The analysis, the extraction, the member reading and the comparison all take
// this root, so each of them names every member by the same path.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/zip/zip_reader.h"

namespace kestravon {

// The archive's root folder, from the member names of its directory (folder
// members play no part):
// - the first segment shared by every file that lies in a folder (the empty
//   text when those names begin with "/"); files at the top, such as a README,
//   do not prevent it, but a manifest at the top makes the top the resource and
//   leaves no root;
// - failing that, the one resource folder of the archive when it lies at the
//   top (myres/ beside docs/), so that its files lose its prefix;
// - otherwise none, and every file keeps its first folder.
// A root may be a category folder ("[esx]"); the category folders below it are
// dropped by strip_category_prefix as for every path.
[[nodiscard]] std::optional<std::string> archive_root_folder(const zip::ZipArchive& archive);

// The folders that directly hold a manifest (a name ending with
// "fxmanifest.lua" or "__resource.lua", any letter case), anywhere in the
// archive, without category folders and duplicates, in order of first
// appearance. Manifest members that cannot be opened are passed over.
[[nodiscard]] std::vector<std::string> find_resource_folders(const zip::ZipArchive& archive);

// find_resource_folders of whatever archive is at path now, opened a second
// time while first (read from path before) is still open. When the file at
// path is still first's file, unchanged, first's directory stands for it
// rather than being read again. Failures: "Cannot reopen ZIP for resource
// detection: <system text>", "Invalid ZIP: <reader's text>".
[[nodiscard]] std::expected<std::vector<std::string>, std::string> reread_resource_folders(
    const std::filesystem::path& path, const zip::ZipArchive& first);

}  // namespace kestravon
