// Whether another account can change what a path leads to: a folder that
// account owns, or may write to, lets it rename, remove or replace the entries
// in it (a folder for a link, say) while this process works there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kestravon::fs {

// The first folder found that another account could change, and why.
struct UntrustedFolder {
  std::filesystem::path folder;
  uid_t owner = 0;
  bool others_write = false;  // writable by all, or by a group other than root (else: owned by another account)
};

// How far the check reaches below the folder named.
enum class TrustReach {
  // Every folder from "/" down to the folder; a folder with the sticky bit may
  // be writable by others (its entries stay their owners').
  PathOnly,
  // The same for the folders above, then the folder itself and every folder
  // below it (links not followed), none of which may be writable by others.
  PathAndTree,
};

// Checks folder (links resolved, and every folder that holds a link on the
// way to it) against the rule of reach: each folder must be owned by this
// process's user or root, and writable neither by all nor by a group other
// than root (gid 0, which holds root alone). A part of the
// path not there yet is checked from its nearest folder that is. nullopt when
// all pass; the folder that fails otherwise (a folder that cannot be examined
// fails as owned by no one).
[[nodiscard]] std::optional<UntrustedFolder> first_untrusted_folder(const std::filesystem::path& folder,
                                                                    TrustReach reach);

// The account's name for uid, or the number as text when it has none.
[[nodiscard]] std::string account_name(uid_t uid);

}  // namespace kestravon::fs
