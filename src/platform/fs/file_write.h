// Writing a file's whole content: extracted members, merged configurations
// and settled conflicts.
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

// Replaces path's content with text through a temporary file beside it (see
// replace_file_contents), so a failed write (a full disk) cannot cost the
// owner edits that no backup holds. Only a folder that refuses new files makes
// it rewrite the file in place. Failure: the system's error text.
[[nodiscard]] std::expected<void, std::string> replace_file_text(const std::filesystem::path& path,
                                                                 std::string_view text);

}  // namespace kestravon
