/*
 * plan_file_action is tested here. From a member's category, the manifest's force flag and
 * protected list, and the state of the installed target path, it picks one pending action and its
 * detail text. The rows are tried in a fixed order, and the first that fits decides.
 */
#include "updater/update_plan.h"

#include <gtest/gtest.h>

#include "updater/update_fixture.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;

TEST(PlanFileAction, FirstMatchingRowOfTheTableByCategory) {
  test::ScratchDir scratch;
  const fs::path dir = scratch.path();
  test::put(dir / "present.lua", "x = 1\n");
  test::put(dir / "marked.lua", "Config.x = 1 -- Edited by me\n");
  test::put(dir / "latin1.lua", "-- custom \xe9\n");
  // Targets include a missing path, a plain file, a file with a marker, a file that is not UTF-8
  // and a folder.
  fs::create_directories(dir / "folder");

  struct Case {
    const char* name;
    FileCategory category;
    const char* path;
    const char* target;
    bool force;
    ActionKind action;
    const char* detail;
  };
  using C = FileCategory;
  using A = ActionKind;
  // Escrow and Sql members ignore the target. A Manifest member is Replace even when missing. A
  // Regular member that is missing is NewFile before the protected list is consulted, and the list
  // is matched case-sensitively. Any existing target, even a folder, counts as present. For
  // configs, a missing file is NewFile even when forced, force beats markers, and an unreadable
  // file counts as unmarked.
  const Case cases[] = {
      {"escrow", C::Escrow, "client.lua", "missing.lua", false, A::EscrowReplace,
       "Protected file — direct replacement (contents never read)"},
      {"sql", C::Sql, "install.sql", "present.lua", false, A::SqlMigration,
       "SQL migration file — queued for execution"},
      {"manifest", C::Manifest, "__resource.lua", "missing.lua", false, A::Replace, "fxmanifest.lua — will be updated"},
      {"regular new", C::Regular, "a.lua", "missing.lua", false, A::NewFile, "New file — will be added"},
      {"regular listed but new", C::Regular, "protected.lua", "missing.lua", false, A::NewFile,
       "New file — will be added"},
      {"regular listed", C::Regular, "protected.lua", "present.lua", false, A::EscrowReplace,
       "Listed as protected — direct replacement"},
      {"regular listed compares case", C::Regular, "Protected.lua", "present.lua", false, A::Replace,
       "Will be replaced with new version"},
      {"regular present", C::Regular, "a.lua", "present.lua", false, A::Replace, "Will be replaced with new version"},
      {"regular over a folder", C::Regular, "a.lua", "folder", false, A::Replace, "Will be replaced with new version"},
      {"config new", C::Config, "config.lua", "missing.lua", true, A::NewFile, "New config file — will be added"},
      {"config forced", C::Config, "config.lua", "marked.lua", true, A::Replace,
       "Force replace enabled — config will be overwritten"},
      {"config marked", C::Config, "config.lua", "marked.lua", false, A::ConfigConflict,
       "Config has local modifications — needs manual review"},
      {"config unmarked", C::Config, "config.lua", "present.lua", false, A::ConfigMerge,
       "Config unchanged by user — safe to update"},
      {"config not utf-8", C::Config, "config.lua", "latin1.lua", false, A::ConfigMerge,
       "Config unchanged by user — safe to update"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateManifest manifest;
    manifest.force_replace = c.force;
    manifest.protected_files = {"protected.lua"};
    // Every member is given size 1. The protected set is built from the same manifest, so the list
    // holds only protected.lua.
    const PlannedAction action =
        plan_file_action(ZipFileEntry{c.path, 1, c.category}, manifest, protected_path_set(manifest), dir / c.target);
    EXPECT_EQ(action.path, c.path);
    EXPECT_EQ(action.action, c.action);
    EXPECT_EQ(action.status, ActionStatus::Pending);
    EXPECT_EQ(action.detail, c.detail);
  }
}

}  // namespace
}  // namespace kestravon
