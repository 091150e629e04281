// Extracting an update archive into a folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestravon {

// Writes every member of the archive at zip_path under target, at its path less
// the archive's root (archive_root_folder) and leading category folders. Members
// whose path is not plain relative are skipped. Answers the relative path of each
// file written, in member order (repeats included). A member whose content fails
// leaves no damaged file at its path. Into an empty target the members are
// written on several threads, files created relative to their folder and never
// through a link; the answer, and what the target holds after a failure, are
// those of writing the members one by one. Failure messages:
//   "Cannot open ZIP: …", "Invalid ZIP: …", "Cannot create target dir: …",
//   "Error reading entry: …", "Error extracting <path>: …", "Error writing <path>: …"
[[nodiscard]] std::expected<std::vector<std::string>, std::string> extract_zip(const std::string& zip_path,
                                                                               const std::filesystem::path& target);

// Where extract_zip_chosen puts a member.
enum class MemberPlace : std::uint8_t {
  Skip,       // not written (a file is still read and checked)
  AtItsPath,  // below the target, at its path
  Loose,      // a file: in the loose folder, under a name of its own
};
using ChoosePlace = std::function<MemberPlace(std::string_view rel)>;

struct ChosenFiles {
  std::vector<std::string> written;             // the files written, as extract_zip answers them
  std::vector<std::string> apart;               // those of them written into the loose folder
  std::vector<std::filesystem::path> apart_at;  // where each of those lies
};

// extract_zip, writing only what choose does not skip: every skipped file
// member is still read to its end and checked, so that a damaged one fails
// the extraction with the message it fails with there, and a skipped folder
// member is not made. Answers only the files written. A file it
// places Loose is written into loose (an empty folder of this run) instead of
// at its path, so that no folder is made for it, and a later clear-up has none
// to remove. Where the archive's paths depend on one another
// (ExtractPlan::independent) or the target holds something already, every
// file goes at its path.
[[nodiscard]] std::expected<ChosenFiles, std::string> extract_zip_chosen(const std::string& zip_path,
                                                                         const std::filesystem::path& target,
                                                                         const std::filesystem::path& loose,
                                                                         const ChoosePlace& choose);

// A file member that the extraction leaves out: because its path is not plain
// relative (it would leave the target, or names no file there), or because it
// belongs to another resource than the script asked for.
struct RefusedMember {
  std::string path;                     // as the extraction forms it, or the whole name when that is empty
  std::size_t written_before;           // the number of written files that come before it in member order
  std::optional<std::string> resource;  // set when left out as a file of this other resource
};

struct Extraction {
  std::vector<std::string> written;    // what extract_zip answers
  std::vector<RefusedMember> refused;  // in member order
};

// extract_zip, answering the members it refused beside the files it wrote.
// With a script named, the members of the archive's other resources
// (ResourceMembers) are left out as well, and nothing of them is written.
[[nodiscard]] std::expected<Extraction, std::string> extract_zip_listing(const std::string& zip_path,
                                                                         const std::filesystem::path& target,
                                                                         const std::string* script = nullptr);

}  // namespace kestravon
