// Internal to zip_ops: extracting an archive whose members can be written
// independently (ExtractPlan::independent) into an empty folder, on a few
// threads at once, with the outcome of the one-by-one extraction.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/zip/zip_reader.h"
#include "zip_ops/extract_plan.h"
#include "zip_ops/extract_write.h"

namespace kestravon {

// The folder that takes the plan's loose files (open as fd, empty), if any.
struct LooseFolder {
  int fd = -1;
  std::filesystem::path path;
};

// Writes the members of archive as plan says under target (open as target_fd,
// empty), its loose files into loose. Answers, and leaves in target, what
// extracting the members one by one in member order would: on a failure, the
// first failing member's message in member order, with the files and folders
// of later members taken away.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> extract_in_parallel(
    const zip::ZipArchive& archive, const ExtractPlan& plan, const std::filesystem::path& target, int target_fd,
    WriteBudget& budget, const LooseFolder& loose = {});

}  // namespace kestravon
