// Links that lead back into the tree being searched: the folder searches of
// the commands enter each folder once, so the answers are those of the tree
// without the loop, and they come at once.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "support/file_tree.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Strings = std::vector<std::string>;

class LinkLoop : public test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    test::write_file(resources(), "[cat]/alpha/fxmanifest.lua", "version '1.0.0'\n");
    test::write_file(resources(), "[cat]/[deep]/beta/fxmanifest.lua", "version '1.0.0'\n");
    test::write_file(resources(), "gamma/__resource.lua", "");
  }

  // The slugs of scan_resources, sorted (listing order is the platform's).
  Strings scanned_slugs() {
    const json scan = ok("scan_resources", {{"serverPath", server().string()}});
    Strings slugs;
    for (const json& s : scan.value("scripts", json::array())) slugs.push_back(s.value("slug", ""));
    std::sort(slugs.begin(), slugs.end());
    return slugs;
  }
};

TEST_F(LinkLoop, SearchesEnterEveryFolderOnce) {
  struct Link {
    const char* at;  // below the resources folder
    const char* target;
  };
  struct Case {
    const char* name;
    std::vector<Link> links;
  } cases[] = {
      {"one link to its own folder", {{"[cat]/self", "."}}},
      {"six links to their own folder",
       {{"[cat]/l1", "."},
        {"[cat]/l2", "."},
        {"[cat]/l3", "."},
        {"[cat]/l4", "."},
        {"[cat]/l5", "."},
        {"[cat]/l6", "."}}},
      {"a link back to the resources folder", {{"[cat]/[deep]/up", "../.."}}},
      {"two folders linking to each other", {{"[cat]/to_deep", "[deep]"}, {"[cat]/[deep]/to_cat", ".."}}},
  };
  const fs::path zip = root() / "update.zip";
  test::ZipWriter().add_file("beta/fxmanifest.lua", "version '1.1.0'\n").write(zip);
  const fs::path other = root() / "other.zip";
  test::ZipWriter().add_file("absent/fxmanifest.lua", "version '1.1.0'\n").write(other);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Link& link : c.links) fs::create_directory_symlink(link.target, resources() / link.at);

    EXPECT_EQ(scanned_slugs(), (Strings{"alpha", "beta", "gamma"}));
    const json found =
        ok("alien_analyze", {{"serverPath", server().string()}, {"zipPath", zip.string()}, {"scriptSlug", "beta"}});
    EXPECT_EQ(found["summary"].value("modified_count", 0), 1);
    // Not installed: the whole tree is searched, loop included, and the files are new.
    const json missing =
        ok("alien_analyze", {{"serverPath", server().string()}, {"zipPath", other.string()}, {"scriptSlug", "absent"}});
    EXPECT_EQ(missing["summary"].value("new_count", 0), 1);

    for (const Link& link : c.links) fs::remove(resources() / link.at);
  }
}

}  // namespace
}  // namespace kestravon
