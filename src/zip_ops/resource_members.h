// Which of an archive's resources each member belongs to, so that an update
// of one script places that script's files and no other resource's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/zip/zip_reader.h"

namespace kestravon {

class ResourceMembers {
 public:
  // The resource folders of archive (as find_resource_folders finds them,
  // each at its own place) and which of them is the script's: the one named
  // script, else the archive's only resource name, else none.
  ResourceMembers(const zip::ZipArchive& archive, const std::string& script);

  // The name of the resource folder, not the script's, that holds the member
  // named name ("\" already replaced by "/"); none when the member is the
  // script's or lies in no resource folder. A resource folder inside another
  // is part of the outer one.
  [[nodiscard]] std::optional<std::string> foreign_owner(std::string_view name) const;

  // The name of the script's own resource folder in the archive, if any.
  [[nodiscard]] const std::optional<std::string>& own() const { return own_; }

 private:
  // The name of the outermost resource folder that holds name, or null.
  [[nodiscard]] const std::string* outer_folder_of(std::string_view name) const;

  // "a/b/res/" -> "res", for every folder that directly holds a manifest.
  std::unordered_map<std::string, std::string> folders_;
  std::optional<std::string> own_;
};

}  // namespace kestravon
