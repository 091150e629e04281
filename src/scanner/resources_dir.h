// Finding the resources folder of a server from the folder the user chose: the
// server's base folder, its data folder or the resources folder itself.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "scanner/folder_search.h"

namespace kestravon {

// The resources folder for path, as text: path itself when it looks like one,
// else its "resources" subfolder when that looks like one, else an existing
// "server-data/resources" folder below it, else path when its last component is
// "resources" in any letter case. Fails with "Directory does not exist" or with
// the message that no resources were detected.
[[nodiscard]] std::expected<std::string, std::string> resolve_resources_dir(const std::string& path);

// True when one of folder's direct subfolders, in listing order, is a category
// folder ("[...]") or holds a resource manifest. Files in folder itself do not count.
[[nodiscard]] bool looks_like_resources_dir(const std::filesystem::path& folder);

}  // namespace kestravon
