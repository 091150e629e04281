#include "zip_ops/download.h"

#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/fs/file_ops.h"
#include "platform/fs/path_rules.h"
#include "platform/fs/pending_file.h"
#include "platform/fs/unique_fd.h"
#include "platform/fs/whole_file.h"
#include "platform/home_folder.h"
#include "platform/http/http_client.h"
#include "platform/http/url_encode.h"
#include "platform/os_error.h"
#include "platform/text/lossy_path.h"

namespace kestravon {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kUnknownVersion = "unknown";

// The per-user roaming application-data folder of this platform: the XDG
// configuration folder, else ".config" in the account's home.
std::optional<stdfs::path> user_config_root() {
  if (auto xdg = full_path_variable("XDG_CONFIG_HOME")) return xdg;
  if (auto home = account_home()) return *home / ".config";
  return std::nullopt;
}

// The reported version: the first X-Script-Version header (which the client
// hands over trimmed) when it holds only tab and printable ASCII; "unknown"
// otherwise.
std::string reported_version(const HttpHead& head) {
  const auto value = head.header("X-Script-Version");
  if (!value) return std::string(kUnknownVersion);
  for (const char ch : *value) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::string(kUnknownVersion);
  }
  return std::string(*value);
}

// The body being received: a new file beside the target that takes the
// target's name only once it is complete, and is removed otherwise (by the
// next download, when the process died).
class PartFile {
 public:
  [[nodiscard]] static std::expected<PartFile, std::string> create(const stdfs::path& target) {
    // The temporary name is short: a name the folder cannot take would
    // otherwise fail only at the rename, after the whole body.
    if (const std::error_code ec = fs::check_name_can_be_made(target))
      return std::unexpected("Failed to create file: " + os_error_text(ec));
    auto file = fs::begin_file_whole(target, 0666);
    if (!file) return std::unexpected("Failed to create file: " + os_error_text(file.error()));
    return PartFile(std::move(*file), target);
  }

  [[nodiscard]] std::expected<void, std::string> write(std::string_view bytes) {
    if (const std::error_code ec = fs::write_all(file_.fd(), bytes))
      return std::unexpected("Failed to write file: " + os_error_text(ec));
    return {};
  }

  // Flushes the file and moves it onto the target, replacing it, so that a
  // reported download is on disk.
  [[nodiscard]] std::expected<void, std::string> commit() {
    if (const std::error_code ec = file_.place_as(target_, nullptr))
      return std::unexpected("Failed to write file: " + os_error_text(ec));
    return {};
  }

 private:
  PartFile(fs::PendingFile file, stdfs::path target) : file_(std::move(file)), target_(std::move(target)) {}

  fs::PendingFile file_;
  stdfs::path target_;
};

// Checks the reply's head, prepares the target and receives the body.
class ArchiveSink final : public HttpSink {
 public:
  explicit ArchiveSink(std::string_view slug) : slug_(slug) {}

  std::expected<void, std::string> on_head(const HttpHead& head) override {
    if (head.status != 200) return std::unexpected("Server returned status " + std::to_string(head.status));
    version_ = reported_version(head);

    const auto found = downloads_dir();
    if (!found) return std::unexpected(std::string(kNoHomeFolder));
    const stdfs::path& dir = *found;
    if (const std::error_code ec = fs::create_folders(dir))
      return std::unexpected("Failed to create download dir: " + os_error_text(ec));

    const std::string name = slug_ + "_" + version_ + ".zip";
    if (!is_plain_component(name)) {
      return std::unexpected("Cannot save the download as \"" + name + "\": not a plain file name");
    }
    target_ = dir / name;
    auto part = PartFile::create(target_);
    if (!part) return std::unexpected(std::move(part.error()));
    part_.emplace(std::move(*part));
    return {};
  }

  std::expected<void, std::string> on_body(std::string_view bytes) override {
    if (auto written = part_->write(bytes); !written) return written;
    size_ += bytes.size();
    return {};
  }

  // After the client delivered the whole reply: the archive takes its name.
  [[nodiscard]] std::expected<DownloadResult, std::string> finish() {
    if (!part_) return std::unexpected(std::string("Failed to read response: no reply"));
    if (auto committed = part_->commit(); !committed) return std::unexpected(std::move(committed.error()));
    return DownloadResult{lossy_path_text(target_), version_, size_};
  }

 private:
  std::string slug_;
  std::string version_;
  stdfs::path target_;
  std::optional<PartFile> part_;
  std::uint64_t size_ = 0;
};

}  // namespace

std::optional<stdfs::path> downloads_dir() {
  auto root = user_config_root();
  if (!root) return std::nullopt;
  return *root / "Kestravon" / "downloads";
}

std::expected<DownloadResult, std::string> download_update_zip(const std::string& api_base, const std::string& slug,
                                                               const std::optional<std::string>& version) {
  std::string url = api_base + "/scripts/" + encode_path_segment(slug) + "/download";
  if (version) url += "?version=" + encode_query_value(*version);

  ArchiveSink sink(slug);
  if (auto got = http_get(url, sink); !got) {
    switch (got.error().kind) {
      case HttpFailure::Kind::kRequest:
        return std::unexpected("Download failed: " + got.error().text);
      case HttpFailure::Kind::kBody:
        return std::unexpected("Failed to read response: " + got.error().text);
      case HttpFailure::Kind::kSink:
        return std::unexpected(std::move(got.error().text));
    }
  }
  return sink.finish();
}

}  // namespace kestravon
