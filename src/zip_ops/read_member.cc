/*
 * Opens the archive, then scans every member once per candidate name, the prefixed candidate
 * first. It returns the first member that matches, opens, fits the text limit and is valid UTF-8.
 * The prefixed pass covers all members before the bare pass starts, so a member named
 * prefix/file_path wins over an earlier member named file_path alone.
 */
#include "zip_ops/read_member.h"

#include <vector>

#include "lib/text_limits.h"
#include "platform/fs/path_rules.h"
#include "platform/text/utf8.h"
#include "platform/zip/zip_reader.h"
#include "zip_ops/archive_paths.h"
#include "zip_ops/open_archive.h"

namespace kestravon {
namespace {

std::string_view without_trailing_slashes(std::string_view name) {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  return name;
}

// Accepts the candidate itself, the name without trailing slashes, or file_path reached by
// stripping category folders or the prefix. The last two tests ignore candidate, so any member
// they match is already found in the first pass.
bool matches(const std::string& name, const std::string& candidate, const std::string& file_path,
             const std::optional<std::string>& prefix) {
  if (name == candidate || without_trailing_slashes(name) == candidate) return true;
  if (category_prefix_stripped(name) == file_path) return true;
  std::string unused;  // name is normalised already
  return archive_path(name, prefix, unused) == file_path;
}

}  // namespace

std::expected<std::string, std::string> read_zip_file(const std::string& zip_path, const std::string& file_path,
                                                      const std::optional<std::string>& prefix) {
  auto archive = open_archive(zip_path);
  if (!archive) return std::unexpected(std::move(archive.error()));
  std::vector<std::string> candidates;
  if (prefix) candidates.push_back(*prefix + "/" + file_path);
  candidates.push_back(file_path);

  for (const std::string& candidate : candidates) {
    for (std::size_t i = 0; i < archive->member_count(); ++i) {
      const std::string name = normalize_member_name(archive->entry(i).name);
      if (!matches(name, candidate, file_path, prefix)) continue;
      // Members that cannot be opened (encrypted, unknown method) never match.
      auto member = archive->open_member(i);
      if (!member) continue;
      // The reader never yields more than the recorded size, so this bounds the read.
      if (member->size() > kMaxTextBytes) return std::unexpected(std::string(kTextTooLargeForDiff));
      auto content = member->read_all();
      if (!content) return std::unexpected("Read error: " + content.error());
      if (!is_valid_utf8(*content)) return std::unexpected(std::string("Binary file - cannot display diff"));
      return std::move(*content);
    }
  }
  return std::unexpected("File '" + file_path + "' not found in ZIP");
}

}  // namespace kestravon
