/*
 * Implements the two writers over raw descriptors: each opens, writes the whole text with
 * fs::write_all, then closes, and turns any failure into the system's error text.
 */
#include <fcntl.h>

#include "platform/fs/file_write.h"
#include "platform/fs/unique_fd.h"
#include "platform/os_error.h"

namespace kestravon {

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view text) {
  fs::UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (out.get() < 0) return std::unexpected(os_error_text_errno());
  if (const std::error_code ec = fs::write_all(out.get(), text)) return std::unexpected(os_error_text(ec));
  // The close is called here rather than left to the destructor, so that a failure it reports is
  // answered.
  if (out.close() != 0) return std::unexpected(os_error_text_errno());
  return {};
}

std::expected<void, std::string> write_new_file_at(int dir, const char* name, std::string_view text) {
  fs::UniqueFd out(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (out.get() < 0) return std::unexpected(os_error_text_errno());
  if (const std::error_code ec = fs::write_all(out.get(), text)) return std::unexpected(os_error_text(ec));
  if (out.close() != 0) return std::unexpected(os_error_text_errno());
  return {};
}

}  // namespace kestravon
