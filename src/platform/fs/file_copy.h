// Copying one file's content into a tree of this run's own (the backup
// store, a restore's staging folder), never through a link on either side.
// An installed file is replaced through whole_file.h instead.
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

}  // namespace kestravon
