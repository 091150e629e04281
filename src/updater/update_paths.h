// Where an update's files go: the installed script folder, and the leading
// folders cut off an archive path to make it relative to that folder.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lib/records.h"

namespace kestravon {

// The full path of the installed folder named slug below the server's
// resources folder. Fails with the resolution's message, or with "Script
// 'SLUG' not found in server resources directory". A slug that is empty or
// holds a separator never names a folder, so it is not found.
[[nodiscard]] std::expected<std::string, std::string> locate_script_folder(const std::string& server_path,
                                                                           const std::string& slug);

// The prefix list: "SLUG/" (when the slug is not empty), then "NAME/" for each
// of the analysis' resource folders, then "ROOT/" when the root folder equals
// the detected script; each text once, in that order.
[[nodiscard]] std::vector<std::string> collect_zip_prefixes(const ZipAnalysis& analysis, const std::string& slug);

// The prefix list of an update of the script slug from an archive that may
// hold other resources: collect_zip_prefixes with, of the resource folders,
// only the script's own (own_folder, when the archive has one), so that no
// other resource's name is cut off the script's paths.
[[nodiscard]] std::vector<std::string> collect_script_prefixes(const ZipAnalysis& analysis,
                                                               const std::optional<std::string>& own_folder,
                                                               const std::string& slug);

// path less the first prefix of the list that it begins with (byte for byte),
// or path unchanged when none matches.
[[nodiscard]] std::string strip_zip_prefix(std::string_view path, const std::vector<std::string>& prefixes);

// A prefix list indexed once for stripping many paths: the same answers as
// strip_zip_prefix, without trying every prefix on every path. Refers to
// prefixes, which must outlive it.
class ZipPrefixIndex {
 public:
  explicit ZipPrefixIndex(const std::vector<std::string>& prefixes);
  [[nodiscard]] std::string strip(std::string_view path) const;

 private:
  const std::vector<std::string>& prefixes_;
  // "NAME/" prefixes with no other "/", by NAME: at most one of them can begin a path.
  std::unordered_map<std::string_view, std::size_t> one_segment_;  // views into prefixes_
  std::vector<std::size_t> others_;                                // positions of the rest, in list order
};

// The detail of an archive file that is not handled because its path, less
// its prefix, would not stay inside the script folder.
inline constexpr const char* kPathLeavesFolder = "Skipped: the path does not stay inside the script folder";

// The detail of an archive file that is not handled because a folder on its
// way in the script folder is a link, which would lead the write elsewhere.
inline constexpr const char* kPathThroughLink = "Skipped: the path passes through a linked folder";

// The detail of an archive file that is not handled because its name in the
// archive holds a NUL byte: the system would cut the name there and write
// another file, so the extraction writes nothing for it.
inline constexpr const char* kNameHoldsNul =
    "Skipped: the name in the archive holds a NUL byte, which no file name can";

// The detail of an archive file that is not handled because it belongs to
// another resource of the archive, named resource, than the script updated.
[[nodiscard]] std::string foreign_resource_detail(std::string_view resource);

// The detail of an archive file whose path is refused: kNameHoldsNul when it
// holds a NUL byte, else kPathLeavesFolder.
[[nodiscard]] const char* refused_path_detail(std::string_view path);

// A set of relative paths (views into the list it was made from).
using PathSet = std::unordered_set<std::string_view>;

// The manifest's protected_files as a set; refers to manifest.
[[nodiscard]] PathSet protected_path_set(const UpdateManifest& manifest);

}  // namespace kestravon
