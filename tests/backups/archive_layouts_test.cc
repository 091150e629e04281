// Update archives laid out as people pack them, taken through the whole path
// the wizard takes: analysis, comparison with the installed copy, the
// configuration diff of every conflict, and the apply with every compared file
// chosen. Each layout is built by the test ZIP writer and by Info-ZIP zip from
// a folder tree, which adds folder entries and its own member order.
#include <algorithm>
#include <cstdlib>

#include "backups/alien_apply.h"
#include "backups/store_fixture.h"
#include "conflicts/config_diff.h"
#include "support/tools.h"
#include "support/zip_writer.h"
#include "zip_ops/analyze.h"
#include "zip_ops/compare.h"

namespace kestravon {
namespace {

using test::StoreSandbox;
using Strings = std::vector<std::string>;
using Files = std::map<std::string, std::string>;
namespace stdfs = std::filesystem;

// What is installed before every layout, relative to the resources folder.
const Files kInstalled = {
    {"[cat]/myres/fxmanifest.lua", "fx"},     {"[cat]/myres/client.lua", "old client"},
    {"[cat]/myres/config.lua", "old config"}, {"[cat]/myres/old.lua", "old"},
    {"res_a/fxmanifest.lua", "fx"},           {"res_a/client.lua", "old a"},
    {"res_b/fxmanifest.lua", "fx"},           {"res_b/server.lua", "old b"},
};

// The one resource myres as it is packed, below some prefix.
Files myres_under(const std::string& prefix) {
  return {{prefix + "fxmanifest.lua", "fx"},
          {prefix + "client.lua", "new client"},
          {prefix + "config.lua", "new config"},
          {prefix + "html/index.html", "new page"}};
}

// Its comparison against the installed myres, with each path less prefix.
Strings myres_statuses(const std::string& prefix) {
  return {"ConfigConflict " + prefix + "config.lua", "Deleted " + prefix + "old.lua",
          "Modified " + prefix + "client.lua", "New " + prefix + "html/index.html",
          "Unchanged " + prefix + "fxmanifest.lua"};
}

// The installed myres after the apply.
const Files kMyresApplied = {{"[cat]/myres/client.lua", "new client"},
                             {"[cat]/myres/config.lua", "new config"},
                             {"[cat]/myres/html/index.html", "new page"}};

const Files kTwoResources = {{"res_a/fxmanifest.lua", "fx"},
                             {"res_a/client.lua", "new a"},
                             {"res_b/fxmanifest.lua", "fx"},
                             {"res_b/server.lua", "new b"},
                             {"res_b/config.lua", "b config"}};
const Strings kTwoStatuses = {"Modified res_a/client.lua", "Modified res_b/server.lua", "New res_b/config.lua",
                              "Unchanged res_a/fxmanifest.lua", "Unchanged res_b/fxmanifest.lua"};
const Files kTwoApplied = {
    {"res_a/client.lua", "new a"}, {"res_b/server.lua", "new b"}, {"res_b/config.lua", "b config"}};

Files merged(Files a, const Files& b) {
  for (const auto& [k, v] : b) a[k] = v;
  return a;
}

Strings joined(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Layout {
  std::string name;
  Strings tops;     // the top-level entries, in the order zip is given them
  Strings folders;  // folder members the writer adds first (zip adds its own)
  Files members;    // file members; the writer adds them in tops order
  std::optional<std::string> root;
  Strings resource_folders;
  Strings statuses;       // "Status path", sorted
  Strings new_resources;  // resource folders with no installed copy
  Files applied;          // resources-relative files that the apply changes or adds
};

std::vector<Layout> layouts() {
  return {
      {"single wrapper",
       {"myres"},
       {},
       myres_under("myres/"),
       "myres",
       {"myres"},
       myres_statuses(""),
       {},
       kMyresApplied},
      {"single wrapper with folder entries",
       {"myres"},
       {"myres/", "myres/html/"},
       myres_under("myres/"),
       "myres",
       {"myres"},
       myres_statuses(""),
       {},
       kMyresApplied},
      {"category folder inside a wrapper",
       {"pack"},
       {},
       myres_under("pack/[esx]/myres/"),
       "pack",
       {"myres"},
       myres_statuses("myres/"),
       {},
       kMyresApplied},
      {"two resources without a wrapper",
       {"res_a", "res_b"},
       {},
       kTwoResources,
       std::nullopt,
       {"res_a", "res_b"},
       kTwoStatuses,
       {},
       kTwoApplied},
      {"three resources without a wrapper, one not installed",
       {"res_a", "res_b", "res_c"},
       {},
       merged(kTwoResources, {{"res_c/fxmanifest.lua", "fx c"}, {"res_c/main.lua", "c"}}),
       std::nullopt,
       {"res_a", "res_b", "res_c"},
       joined(kTwoStatuses, {"New res_c/fxmanifest.lua", "New res_c/main.lua"}),
       {"res_c"},
       merged(kTwoApplied, {{"res_c/fxmanifest.lua", "fx c"}, {"res_c/main.lua", "c"}})},
      {"README before the wrapper",
       {"README.md", "myres"},
       {},
       merged(myres_under("myres/"), {{"README.md", "read me"}}),
       "myres",
       {"myres"},
       joined(myres_statuses(""), {"New README.md"}),
       {},
       merged(kMyresApplied, {{"[cat]/myres/README.md", "read me"}})},
      {"docs folder beside the resource",
       {"docs", "myres"},
       {},
       merged(myres_under("myres/"), {{"docs/guide.md", "guide"}}),
       "myres",
       {"myres"},
       joined(myres_statuses(""), {"New docs/guide.md"}),
       {},
       merged(kMyresApplied, {{"[cat]/myres/docs/guide.md", "guide"}})},
      {"manifest at the top with one subfolder",
       {"fxmanifest.lua", "client.lua", "config.lua", "html"},
       {},
       myres_under(""),
       std::nullopt,
       {},
       myres_statuses(""),
       {},
       kMyresApplied},
  };
}

class ArchiveLayouts : public StoreSandbox {
 protected:
  stdfs::path server() const { return root() / "server"; }
  stdfs::path resources() const { return server() / "resources"; }
  // Named after the resource, as a download of it would be.
  stdfs::path zip() const { return root() / "myres.zip"; }

  void install() const {
    stdfs::remove_all(resources());
    make_tree(resources(), kInstalled);
  }

  static void write_with_writer(const Layout& l, const stdfs::path& out) {
    test::ZipWriter writer;
    for (const std::string& folder : l.folders) writer.add_folder(folder);
    for (const std::string& top : l.tops) {
      for (const auto& [name, content] : l.members) {
        if (name == top || name.starts_with(top + "/")) writer.add_file(name, content);
      }
    }
    writer.write(out);
  }

  void write_with_zip_tool(const Layout& l, const stdfs::path& out) const {
    const stdfs::path src = root() / "packed";
    stdfs::remove_all(src);
    make_tree(src, l.members);
    std::string command = "cd '" + src.string() + "' && zip -q -r '" + out.string() + "'";
    for (const std::string& top : l.tops) command += " '" + top + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  void check(const Layout& l) {
    auto analysis = analyze_zip(zip().string());
    ASSERT_TRUE(analysis) << analysis.error();
    EXPECT_EQ(analysis->root_folder, l.root);
    EXPECT_EQ(analysis->resource_folders, l.resource_folders);

    auto comparison = compare_zip_with_server(zip().string(), resources().string());
    ASSERT_TRUE(comparison) << comparison.error();
    Strings statuses;
    Strings chosen;
    auto note = [&](const std::vector<ComparedFile>& files, const char* status, bool choose) {
      for (const ComparedFile& f : files) {
        statuses.push_back(status + (" " + f.path));
        if (choose) chosen.push_back(f.path);
      }
    };
    note(comparison->unchanged, "Unchanged", true);
    note(comparison->modified, "Modified", true);
    note(comparison->new_files, "New", true);
    note(comparison->config_conflicts, "ConfigConflict", true);
    note(comparison->deleted, "Deleted", false);
    std::sort(statuses.begin(), statuses.end());
    Strings expected = l.statuses;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(comparison->new_resources, l.new_resources);

    // The merge editor reads both sides of every conflict by its compared path.
    for (const ComparedFile& f : comparison->config_conflicts) {
      auto diff = read_config_diff(server().string(), zip().string(), f.path);
      ASSERT_TRUE(diff) << f.path << ": " << diff.error();
      EXPECT_EQ((*diff)["change_count"], 1) << f.path;
    }

    auto result = alien_apply(server().string(), zip().string(), chosen, {}, analysis->resource_folders);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["applied"], chosen.size()) << result->dump();
    EXPECT_EQ((*result)["skipped"], 0) << result->dump();
    EXPECT_EQ((*result)["success"], true) << result->dump();
    Files on_disk;
    for (const auto& [rel, content] : snapshot(resources())) {
      if (content != "<dir>") on_disk[rel] = content;
    }
    EXPECT_EQ(on_disk, merged(kInstalled, l.applied));
  }
};

TEST_F(ArchiveLayouts, BuiltByTheTestWriterCompareAndApplyWhereInstalled) {
  set_max_backups(100);
  for (const Layout& l : layouts()) {
    SCOPED_TRACE(l.name);
    install();
    write_with_writer(l, zip());
    check(l);
  }
}

TEST_F(ArchiveLayouts, PackedByInfoZipFromFoldersCompareAndApplyWhereInstalled) {
  ASSERT_TRUE(test::tool_installed("zip"));
  set_max_backups(100);
  for (const Layout& l : layouts()) {
    SCOPED_TRACE(l.name);
    install();
    stdfs::remove(zip());
    write_with_zip_tool(l, zip());
    check(l);
  }
}

}  // namespace
}  // namespace kestravon
