// Opening an archive for one of the archive operations, with the failure
// turned into the message the user sees in one place.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/zip/zip_reader.h"

namespace kestravon {

// How an operation words the two ways an archive fails to open: the file
// cannot be opened, or what it holds is not a readable archive.
struct ZipOpenWords {
  std::string_view cannot_open = "Cannot open ZIP";
  std::string_view invalid = "Invalid ZIP";
};

// "<cannot_open>: <reason>" when the file could not be opened, else "<invalid>: <reason>".
[[nodiscard]] std::string zip_open_message(const zip::OpenError& error, const ZipOpenWords& words = {});

// The archive at path, or zip_open_message of its failure.
[[nodiscard]] std::expected<zip::ZipArchive, std::string> open_archive(const std::filesystem::path& path,
                                                                       const ZipOpenWords& words = {});

}  // namespace kestravon
