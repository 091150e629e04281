// Swapping two folders in place, so a folder is replaced by a finished copy
// in one step and a reader sees either the old tree or the new one.
#pragma once

#include <filesystem>
#include <system_error>

namespace kestravon::fs {

// Exchanges the entries at a and b (both must exist, in one file system) in one
// atomic step. Where the file system cannot exchange, falls back to
// swap_by_renames. Failure: the system's error; nothing has moved then.
[[nodiscard]] std::error_code exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b);

// The fallback: a aside to a free name beside it, b to a, the old a to b. Not
// atomic: in between, nothing is at a. A failure of the second step puts a
// back and answers the error; after it, the exchange counts as done.
[[nodiscard]] std::error_code swap_by_renames(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kestravon::fs
