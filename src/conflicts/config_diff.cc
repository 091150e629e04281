/*
 * Builds the line diff of one configuration file between its installed copy and the copy in an
 * update archive. read_sides does all the checking and reading: it resolves the resources folder,
 * analyzes the archive, locates the installed folder, checks the relative path and links, then
 * reads both texts. The three public functions differ only in how they turn the two texts into the
 * reply: an object, a compact string, or pieces handed to a writer. Because every failure comes
 * from read_sides, the writer form never receives partial output.
 */
#include "conflicts/config_diff.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "conflicts/bounded_read.h"
#include "conflicts/diff_groups.h"
#include "lib/text_limits.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/path_rules.h"
#include "platform/text/utf8.h"
#include "scanner/folder_search.h"
#include "scanner/resources_dir.h"
#include "zip_ops/analyze.h"
#include "zip_ops/read_member.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kBinaryFile = "Binary file - cannot display diff";
// Only the first 512 bytes are scanned for a zero byte, so a NUL later in a file does not mark it
// as binary.
constexpr std::size_t kBinaryProbe = 512;

bool has_nul_in_probe(std::string_view bytes) {
  return bytes.substr(0, kBinaryProbe).find('\0') != std::string_view::npos;
}

// The installed file that the archive path file_path stands for: the folder
// found and the path below it, never joined unless it stays inside.
struct InstalledCopy {
  stdfs::path folder;
  std::string rel;
};

// The first resource folder whose name plus "/" prefixes file_path and is found on the server
// wins; for example, "foo/settings.cfg" with folder "foo" gives rel "settings.cfg".
std::optional<InstalledCopy> locate_installed_copy(const std::string& resources, const ZipAnalysis& analysis,
                                                   const std::string& file_path) {
  for (const std::string& name : analysis.resource_folders) {
    const std::string prefix = name + "/";
    if (!file_path.starts_with(prefix)) continue;
    if (const auto folder = find_script_folders(resources, name, 0)) {
      return InstalledCopy{stdfs::path(*folder), file_path.substr(prefix.size())};
    }
  }
  // As a fallback, the detected script name is tried, then the root folder, then an empty name,
  // and file_path is kept whole as the relative path.
  const std::string wanted = analysis.detected_script.value_or(analysis.root_folder.value_or(""));
  if (const auto folder = find_script_folders(resources, wanted, 0)) return InstalledCopy{*folder, file_path};
  return std::nullopt;
}

// The installed text: empty when nothing is there.
std::expected<std::string, std::string> read_installed_text(const stdfs::path& path) {
  std::error_code ec;
  // If the status query fails, the resulting status is one that exists() reports false for, so
  // that case also counts as missing and diffs against empty text.
  if (!stdfs::exists(stdfs::status(path, ec))) return std::string();
  auto bytes = read_text_within_limit(path);
  if (!bytes) return std::unexpected("Cannot read local file: " + bytes.error());
  // An inner nullopt means the file is over kMaxTextBytes, which is a different failure from an
  // unreadable file.
  if (!*bytes) return std::unexpected(std::string(kTextTooLargeForDiff));
  // The installed side must be both free of NUL bytes and valid UTF-8; the archive side is checked
  // only for NUL.
  if (has_nul_in_probe(**bytes) || !is_valid_utf8(**bytes)) return std::unexpected(std::string(kBinaryFile));
  return std::move(**bytes);
}

struct DiffSides {
  std::string local;
  std::string zip;
};

std::expected<DiffSides, std::string> read_sides(const std::string& server_path, const std::string& zip_path,
                                                 const std::string& file_path) {
  auto resources = resolve_resources_dir(server_path);
  if (!resources) return std::unexpected(std::move(resources.error()));
  auto analysis = analyze_zip(zip_path);
  if (!analysis) return std::unexpected(std::move(analysis.error()));

  const std::optional<InstalledCopy> installed = locate_installed_copy(*resources, *analysis, file_path);
  if (!installed) return std::unexpected("Cannot locate script on server for path: " + file_path);
  // The relative part is checked before joining, so that the joined path cannot point outside the
  // located folder.
  if (!is_clean_relative_path(installed->rel)) {
    return std::unexpected("Path is not inside the script folder: " + file_path);
  }
  const stdfs::path local = installed->folder / installed->rel;
  // A link below the folder would show a file from elsewhere as the local side.
  if (fs::passes_through_link(installed->folder, installed->rel) || fs::is_link(local)) {
    return std::unexpected(std::string(kLinkedPath) + file_path);
  }

  auto local_text = read_installed_text(local);
  if (!local_text) return std::unexpected(std::move(local_text.error()));

  // The archive copy is read only after the local copy passes, so a local failure is answered
  // without opening the member.
  auto zip_text = read_zip_file(zip_path, file_path, analysis->root_folder);
  if (!zip_text) return std::unexpected(std::move(zip_text.error()));
  if (has_nul_in_probe(*zip_text)) return std::unexpected(std::string(kBinaryFile));

  return DiffSides{std::move(*local_text), std::move(*zip_text)};
}

}  // namespace

std::expected<KeyedObject, std::string> read_config_diff(const std::string& server_path, const std::string& zip_path,
                                                         const std::string& file_path) {
  auto sides = read_sides(server_path, zip_path, file_path);
  if (!sides) return std::unexpected(std::move(sides.error()));
  // Here the whole reply is built as an object; the two forms below skip the object and produce
  // text directly.
  return config_diff_reply(file_path, sides->local, sides->zip);
}

std::expected<std::string, std::string> read_config_diff_compact(const std::string& server_path,
                                                                 const std::string& zip_path,
                                                                 const std::string& file_path) {
  auto sides = read_sides(server_path, zip_path, file_path);
  if (!sides) return std::unexpected(std::move(sides.error()));
  std::string reply;
  append_config_diff_reply(reply, file_path, sides->local, sides->zip);
  return reply;
}

std::expected<void, std::string> write_config_diff(const std::string& server_path, const std::string& zip_path,
                                                   const std::string& file_path, ReplyWriter& writer) {
  auto sides = read_sides(server_path, zip_path, file_path);
  if (!sides) return std::unexpected(std::move(sides.error()));
  // Nothing has been written before this point, so a failure above leaves the writer untouched.
  write_config_diff_reply(writer, file_path, sides->local, sides->zip);
  return {};
}

}  // namespace kestravon
