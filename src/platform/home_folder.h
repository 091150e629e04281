// The account's home folder, the root of every per-user folder the program
// derives (settings, downloads, the cache). Never the current folder: a
// program started without a home must not scatter its files wherever it runs.
#pragma once

#include <filesystem>
#include <optional>

namespace kestravon {

// The failure of a command that needs a per-user folder when there is none.
inline constexpr const char* kNoHomeFolder =
    "Cannot find this account's home folder: HOME is not set and the account has no home in the password database.";

// $HOME when it is a full path, else the home the password database gives
// this process's user (when that is a full path); nullopt when neither does.
[[nodiscard]] std::optional<std::filesystem::path> account_home();

// The value of the environment variable name when it is a full path.
[[nodiscard]] std::optional<std::filesystem::path> full_path_variable(const char* name);

}  // namespace kestravon
