// Copying one file's content, never through a link on either side: into the
// backup store, and over an installed file so that it is old or new, never cut.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace kestravon {

// Copies the regular file at from to to, replacing a file there or a link
// there (the link is removed, its target untouched). The copy takes from's
// owner, group and permissions as give_identity (platform/fs/entry_identity.h)
// grants them: never a set-ID bit whose owner or group it did not keep. from itself must not be a link, and anything
// but a regular file is refused. Answers the number of bytes copied. Failure: the system's error text. Test builds
// honour KESTRAVON_TEST_STORE_COPY_LIMIT as replace_with_copy honours its variable (a full disk for the backup store).
[[nodiscard]] std::expected<std::uint64_t, std::string> copy_regular_file(const std::filesystem::path& from,
                                                                          const std::filesystem::path& to);

// Replaces to with a copy of the regular file from as one step: the bytes go
// to a new file under a private name in to's folder, are flushed to disk, and
// the file is renamed over to. A file at to takes from's permissions, a new
// one from's less the umask; a link at to is replaced, its target untouched.
// from must not be a link; anything but a regular file is refused. Answers the
// bytes copied. Failure: the system's error text; to is then as it was and the
// temporary file is gone. Test builds honour KESTRAVON_TEST_COPY_LIMIT: a copy
// that would write more bytes than it names fails there as a file-size limit
// would ("File too large").
[[nodiscard]] std::expected<std::uint64_t, std::string> replace_with_copy(const std::filesystem::path& from,
                                                                          const std::filesystem::path& to);

}  // namespace kestravon
