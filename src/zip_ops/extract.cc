#include "zip_ops/extract.h"

#include <fcntl.h>

#include <optional>
#include <system_error>

#include "platform/fs/file_ops.h"
#include "platform/fs/unique_fd.h"
#include "platform/os_error.h"
#include "platform/zip/zip_reader.h"
#include "zip_ops/archive_root.h"
#include "zip_ops/extract_parallel.h"
#include "zip_ops/extract_plan.h"
#include "zip_ops/extract_write.h"
#include "zip_ops/open_archive.h"
#include "zip_ops/resource_members.h"

namespace kestravon {
namespace {

// One member after the other, in member order: for archives whose members
// depend on one another (a path written twice, a file where a folder goes) or
// a target that holds files already.
std::expected<std::vector<std::string>, std::string> extract_in_order(const zip::ZipArchive& archive,
                                                                      const ExtractPlan& plan,
                                                                      const std::filesystem::path& target,
                                                                      WriteBudget& budget) {
  std::vector<std::string> written;
  std::filesystem::path last_parent;
  for (std::size_t i = 0; i < archive.member_count(); ++i) {
    auto member = archive.open_member(i);
    if (!member) return std::unexpected("Error reading entry: " + member.error());
    const std::string& rel = plan.members[i].rel;
    if (rel.empty()) continue;

    if (plan.members[i].check_only) {
      if (auto checked = check_content(*member, budget); !checked)
        return std::unexpected(member_failure_message(rel, checked.error()));
      continue;
    }
    const std::filesystem::path out = target / rel;
    if (member->is_folder()) {
      // One that cannot be made fails the write of its first file.
      static_cast<void>(fs::create_folders(out));
      continue;
    }
    // Members come grouped by folder, so the last parent made is usually this
    // one. A parent that cannot be made shows up as the write's own failure.
    if (last_parent.empty() || out.parent_path() != last_parent) {
      static_cast<void>(fs::create_folders(out.parent_path()));
      last_parent = out.parent_path();
    }
    auto done =
        member->size() <= kInMemoryLimit ? write_small(*member, out, budget) : write_streamed(*member, out, budget);
    if (!done) return std::unexpected(member_failure_message(rel, done.error()));
    written.push_back(rel);
  }
  return written;
}

// The target as a folder descriptor when it holds nothing yet, so that no
// write can meet a file that was there before.
std::optional<fs::UniqueFd> open_if_empty(const std::filesystem::path& target) {
  auto folder = fs::open_folder_at(AT_FDCWD, target.c_str());
  if (!folder) return std::nullopt;
  auto empty = fs::folder_is_empty(folder->get());
  if (!empty || !*empty) return std::nullopt;
  return std::move(*folder);
}

// Opens the archive and makes the target: how every extraction begins.
std::expected<zip::ZipArchive, std::string> open_for_extraction(const std::string& zip_path,
                                                                const std::filesystem::path& target) {
  auto archive = open_archive(zip_path);
  if (!archive) return std::unexpected(std::move(archive.error()));
  if (const std::error_code ec = fs::create_folders(target))
    return std::unexpected("Cannot create target dir: " + os_error_text(ec));
  return archive;
}

// Writes plan's members: several at a time into an empty target, else one by
// one. Loose files go into loose when it is an empty folder, else at their
// paths.
std::expected<std::vector<std::string>, std::string> write_plan(const zip::ZipArchive& archive, ExtractPlan& plan,
                                                                const std::filesystem::path& target,
                                                                const std::filesystem::path& loose) {
  WriteBudget budget(archive);
  std::optional<fs::UniqueFd> folder;
  if (plan.independent) folder = open_if_empty(target);
  std::optional<fs::UniqueFd> loose_folder;
  if (folder && !loose.empty()) loose_folder = open_if_empty(loose);
  if (!loose_folder) place_at_their_paths(plan);
  if (!folder) return extract_in_order(archive, plan, target, budget);
  return extract_in_parallel(archive, plan, target, folder->get(), budget,
                             LooseFolder{loose_folder ? loose_folder->get() : -1, loose});
}

}  // namespace

std::expected<std::vector<std::string>, std::string> extract_zip(const std::string& zip_path,
                                                                 const std::filesystem::path& target) {
  auto extraction = extract_zip_listing(zip_path, target);
  if (!extraction) return std::unexpected(std::move(extraction.error()));
  return std::move(extraction->written);
}

std::expected<ChosenFiles, std::string> extract_zip_chosen(const std::string& zip_path,
                                                           const std::filesystem::path& target,
                                                           const std::filesystem::path& loose,
                                                           const ChoosePlace& choose) {
  auto archive = open_for_extraction(zip_path, target);
  if (!archive) return std::unexpected(std::move(archive.error()));
  ExtractPlan plan = plan_extraction(*archive, archive_root_folder(*archive), nullptr, &choose);
  auto written = write_plan(*archive, plan, target, loose);
  if (!written) return std::unexpected(std::move(written.error()));
  ChosenFiles chosen;
  chosen.written = std::move(*written);
  for (std::size_t i = 0; i < plan.members.size(); ++i) {
    const PlannedMember& m = plan.members[i];
    if (!m.loose) continue;
    chosen.apart.push_back(m.rel);
    chosen.apart_at.push_back(loose / loose_name(i));
  }
  return chosen;
}

std::expected<Extraction, std::string> extract_zip_listing(const std::string& zip_path,
                                                           const std::filesystem::path& target,
                                                           const std::string* script) {
  auto archive = open_for_extraction(zip_path, target);
  if (!archive) return std::unexpected(std::move(archive.error()));
  std::optional<ResourceMembers> scope;
  if (script != nullptr) scope.emplace(*archive, *script);
  ExtractPlan plan = plan_extraction(*archive, archive_root_folder(*archive), scope ? &*scope : nullptr);
  auto written = write_plan(*archive, plan, target, {});
  if (!written) return std::unexpected(std::move(written.error()));
  return Extraction{std::move(*written), std::move(plan.refused)};
}

}  // namespace kestravon
