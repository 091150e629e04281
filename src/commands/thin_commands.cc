/*
 * Adapts command arguments before handing them to operations in other modules, by fixing the
 * service URL, resolving the server's resources folder, or parsing a manifest first. Each failure
 * in these early steps is returned as the answer, and the delegated operation is not called.
 */
#include "commands/thin_commands.h"

#include "backups/backup_store.h"
#include "lib/readers.h"
#include "scanner/resources_dir.h"
#include "updater/update_apply.h"
#include "updater/update_plan.h"
#include "zip_ops/compare.h"
#include "zip_ops/download.h"

namespace kestravon {

namespace {

// Prefixes the reader's message so the page can tell a bad manifest from a failure in the plan or
// apply step.
std::expected<UpdateManifest, std::string> read_manifest(const nlohmann::json& manifest) {
  auto read = update_manifest_from_value(manifest);
  if (!read) return std::unexpected("Invalid manifest: " + read.error());
  return read;
}

}  // namespace

BackupList list_backups(const std::optional<std::string>& script_slug) { return load_backup_list(script_slug); }

std::expected<DownloadResult, std::string> download_update(const std::string& script_slug,
                                                           const std::optional<std::string>& version) {
  // The base URL is fixed at build time from KESTRAVON_SERVICE_ENDPOINT, with "/api" appended.
  return download_update_zip(std::string(KESTRAVON_SERVICE_ENDPOINT) + "/api", script_slug, version);
}

// The third parameter is unnamed because the command table supplies scriptSlug but the comparison
// does not use it.
std::expected<AlienComparison, std::string> alien_analyze(const std::string& server_path, const std::string& zip_path,
                                                          const std::string&) {
  auto resources = resolve_resources_dir(server_path);
  // A server path that does not resolve is rejected before the archive is opened.
  if (!resources) return std::unexpected(std::move(resources.error()));
  return compare_zip_with_server(zip_path, *resources);
}

std::expected<UpdatePlan, std::string> plan_update(const std::string& server_path, const std::string& zip_path,
                                                   const nlohmann::json& manifest) {
  // The manifest is parsed before server_path or zip_path is touched, so a bad manifest rejects
  // with nothing else read.
  auto read = read_manifest(manifest);
  if (!read) return std::unexpected(std::move(read.error()));
  return build_update_plan(server_path, zip_path, *read);
}

std::expected<ApplyResult, std::string> apply_update(const std::string& server_path, const std::string& zip_path,
                                                     const nlohmann::json& manifest) {
  auto read = read_manifest(manifest);
  if (!read) return std::unexpected(std::move(read.error()));
  return apply_update_files(server_path, zip_path, *read);
}

}  // namespace kestravon
