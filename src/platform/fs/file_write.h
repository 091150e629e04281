// Writing new files into a folder of this run's own: the members an
// extraction writes into its work folder. A file that holds the owner's
// data is written through whole_file.h instead.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestravon {

// Writes text to path, creating the file (mode 0666 less the umask) or
// truncating it; links are followed, no folder is created. Failure: the
// system's error text.
[[nodiscard]] std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                                std::string_view text);

// Creates the new file name inside the open folder dir (mode 0666 less the
// umask) and writes text to it. Anything already at name, a link included,
// fails it (EEXIST), so the write can never land elsewhere. A failed write
// leaves the file as far as it got. Failure: the system's error text.
[[nodiscard]] std::expected<void, std::string> write_new_file_at(int dir, const char* name, std::string_view text);

}  // namespace kestravon
