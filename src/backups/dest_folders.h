// Internal to backups: the folders on the destination side of an archive
// apply, each checked for a link or made once. A folder seen to be a real
// folder (or made or moved in by the apply) stays one, since nothing the apply
// does replaces a folder.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/fs/flush.h"

namespace kestravon {

class DestFolders {
 public:
  // True when a folder that rel passes through below base is a link.
  [[nodiscard]] bool passes_through_link(std::string_view base, std::string_view rel);

  // Creates folder with its parents, once. Failure: the system's error text.
  [[nodiscard]] std::expected<void, std::string> make(const std::string& folder);

  // folder was moved in whole: it is a real folder and there.
  void moved_in(const std::string& folder);

  // The folders that gained names during the apply, to be flushed once.
  [[nodiscard]] fs::FolderFlushes& flushes() { return flushes_; }

 private:
  std::unordered_set<std::string> real_;  // lstat said folder, or the apply put it there
  std::unordered_set<std::string> made_;  // created with its parents, or there already
  fs::FolderFlushes flushes_;
};

}  // namespace kestravon
