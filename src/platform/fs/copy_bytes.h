// Internal to the fs layer: moving a file's bytes from one descriptor to
// another, shared by the copies into the backup store and the whole-file copies.
#pragma once

#include <cstdint>
#include <limits>
#include <system_error>

namespace kestravon::fs {

inline constexpr std::uint64_t kNoCopyLimit = std::numeric_limits<std::uint64_t>::max();

// Moves the rest of in to out, failing as a file-size limit does
// (file_too_large) past limit bytes; kernel-side copy where the file systems
// allow it and no limit is set. Failure: the system's error.
[[nodiscard]] std::error_code copy_bytes(int in, int out, std::uint64_t limit = kNoCopyLimit);

// The byte count after which a copy fails, for tests that need one to fail
// part way: the number the environment variable names
// (KESTRAVON_TEST_COPY_LIMIT for whole-file copies,
// KESTRAVON_TEST_STORE_COPY_LIMIT for copies into the backup store, a full
// store); no limit outside test builds.
[[nodiscard]] std::uint64_t test_copy_limit(const char* variable = "KESTRAVON_TEST_COPY_LIMIT");

}  // namespace kestravon::fs
