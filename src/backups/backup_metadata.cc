#include "backups/backup_metadata.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "lib/json_forms.h"
#include "platform/os_error.h"
#include "platform/text/utf8.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;

// Owns one descriptor; close() reports the result of the final close.
struct UniqueFd {
  explicit UniqueFd(int f) : fd(f) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd >= 0) ::close(fd);
  }
  int close() {
    const int result = ::close(fd);
    fd = -1;
    return result;
  }
  int fd;
};

std::optional<std::string> read_file(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

bool take_text(const Json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}

template <class Unsigned>
bool take_unsigned(const Json& v, Unsigned& out) {
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<Unsigned>::max()) return false;
    out = static_cast<Unsigned>(n);
    return true;
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<Unsigned>::max()) return false;
    out = static_cast<Unsigned>(n);
    return true;
  }
  return false;
}

// One field by its position in declaration order.
bool take_field(std::size_t index, const Json& v, BackupInfo& info) {
  switch (index) {
    case 0: return take_text(v, info.id);
    case 1: return take_text(v, info.script_slug);
    case 2: return take_text(v, info.script_path);
    case 3: return take_text(v, info.backup_path);
    case 4: return take_text(v, info.created_at);
    case 5: return take_unsigned(v, info.file_count);
    case 6: return take_unsigned(v, info.size_bytes);
    case 7: return take_text(v, info.reason);
    default: return false;
  }
}

constexpr const char* kFieldNames[] = {"id",         "script_slug", "script_path", "backup_path",
                                       "created_at", "file_count",  "size_bytes",  "reason"};

// The whole text as a BackupInfo: an object with all eight fields (unknown
// keys skipped, a repeated field refused) or an array of exactly eight.
std::optional<BackupInfo> parse_metadata(const std::string& text) {
  bool duplicate = false;
  std::set<std::string> top_keys;
  const Json::parser_callback_t watch_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && !top_keys.insert(parsed.get<std::string>()).second) {
      duplicate = true;
    }
    return true;
  };
  const Json doc = Json::parse(text, watch_keys, /*allow_exceptions=*/false);
  if (doc.is_discarded() || duplicate) return std::nullopt;

  BackupInfo info;
  if (doc.is_array()) {
    if (doc.size() != std::size(kFieldNames)) return std::nullopt;
    for (std::size_t i = 0; i < doc.size(); ++i) {
      if (!take_field(i, doc[i], info)) return std::nullopt;
    }
    return info;
  }
  if (!doc.is_object()) return std::nullopt;
  for (std::size_t i = 0; i < std::size(kFieldNames); ++i) {
    const auto found = doc.find(kFieldNames[i]);
    if (found == doc.end() || !take_field(i, *found, info)) return std::nullopt;
  }
  return info;
}

}  // namespace

std::expected<BackupInfo, MetadataFault> read_backup_metadata(const stdfs::path& backup_folder) {
  const std::optional<std::string> text = read_file(backup_folder / kBackupMetadataName);
  if (!text || !is_valid_utf8(*text)) return std::unexpected(MetadataFault::Unreadable);
  std::optional<BackupInfo> info = parse_metadata(*text);
  if (!info) return std::unexpected(MetadataFault::Invalid);
  return std::move(*info);
}

std::expected<void, std::string> write_backup_metadata(const stdfs::path& backup_folder, const BackupInfo& info) {
  const std::string text = to_pretty_json(info);
  const stdfs::path final_path = backup_folder / kBackupMetadataName;
  stdfs::path temp_path = final_path;
  temp_path += ".tmp";

  {
    UniqueFd file(::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.fd < 0) return std::unexpected(os_error_text_errno());
    std::optional<std::string> error;
    std::size_t done = 0;
    while (!error && done < text.size()) {
      const ssize_t n = ::write(file.fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = os_error_text_errno();
      } else {
        done += static_cast<std::size_t>(n);
      }
    }
    if (!error && ::fsync(file.fd) != 0) error = os_error_text_errno();
    if (!error && file.close() != 0) error = os_error_text_errno();
    if (error) {
      ::unlink(temp_path.c_str());
      return std::unexpected(*error);
    }
  }
  std::error_code ec;
  stdfs::rename(temp_path, final_path, ec);
  if (ec) {
    stdfs::remove(temp_path, ec);
    return std::unexpected(os_error_text(ec));
  }
  return {};
}

}  // namespace kestravon
