/*
 * Makes a uniquely named temporary folder and, on destruction, makes every folder inside it
 * writable again before removing the whole tree.
 */
#include "support/scratch_dir.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace kestravon::test {

ScratchDir::ScratchDir(std::string_view prefix) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp fills in the XXXXXX in place and returns null on failure, which leaves path_ empty.
  if (char* made = ::mkdtemp(pattern.data())) path_ = made;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable before removal.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code perm_ec;
    // The owner bits are added while the iterator stands on a folder, before increment descends
    // into it, so a folder left unreadable can still be listed.
    if (it->is_directory(perm_ec) && !it->is_symlink(perm_ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   perm_ec);
  }
  std::filesystem::remove_all(path_, ec);
}

}  // namespace kestravon::test
