/*
 * Wraps zip::open_zip so each operation reports a failure as one string: a failure at the OpenFile
 * stage takes the cannot-open wording, and any later stage takes the invalid wording.
 */
#include "zip_ops/open_archive.h"

namespace kestravon {

std::string zip_open_message(const zip::OpenError& error, const ZipOpenWords& words) {
  const bool at_open = error.stage == zip::OpenError::Stage::OpenFile;
  return std::string(at_open ? words.cannot_open : words.invalid) + ": " + error.text;
}

std::expected<zip::ZipArchive, std::string> open_archive(const std::filesystem::path& path, const ZipOpenWords& words) {
  auto archive = zip::open_zip(path);
  if (!archive) return std::unexpected(zip_open_message(archive.error(), words));
  return std::move(*archive);
}

}  // namespace kestravon
