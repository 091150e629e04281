// The replies, resulting trees and flush traces of the commands that place an
// archive's files, over a table of archives that reach every rule of the
// placement: recorded once and kept equal, so that a change in how files are
// placed shows as a difference here. Set KESTRAVON_RECORD_GOLDEN=1 to write
// the recording afresh (then read the difference before keeping it).
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "platform/fs/whole_file.h"
#include "support/file_tree.h"
#include "support/flush_trace.h"
#include "support/other_volume.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The recording sits beside this source file, so recording rewrites the file in the source tree.
const fs::path kGolden = fs::path(__FILE__).parent_path() / "placement_golden.txt";

// Replaces every occurrence of from in text.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  // An empty from would match at every position and never end the loop.
  if (from.empty()) return;
  // The search resumes after the inserted text, so when to contains from, the result is not
  // replaced again; replacing "a" with "aa" in "a" gives "aa".
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Bytes shown on one line: printable ASCII as it is, the rest escaped.
std::string shown_bytes(const std::string& bytes) {
  // Newline and backslash get their own escapes, so every escape can be told apart from literal
  // text. Any other byte outside 0x20 to 0x7e becomes \x with two lowercase hex digits; for
  // example, byte 0xc3 becomes \xc3.
  std::string out;
  for (const unsigned char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

class PlacementGolden : public test::CommandFixture {
 protected:
  fs::path shop() const { return resources() / "[shop]"; }
  fs::path myres() const { return shop() / "myres"; }
  fs::path zip() const { return root() / "update.zip"; }

  // The installed server: myres with an edited and a plain configuration
  // file, other beside it, stale (installed, never named), third elsewhere.
  void install() {
    // Every case starts from the same tree, because the previous case's placement is removed
    // first.
    fs::remove_all(server());
    fs::create_directories(resources());
    // The mode is set after writing, so the modes recorded in the tree come from here. rw is 0644,
    // client.lua is 0640, config.lua is 0600 and run.sh is 0754.
    const auto put = [](const fs::path& folder, std::string_view rel, std::string_view text, fs::perms mode) {
      test::write_file(folder, rel, text);
      fs::permissions(folder / rel, mode);
    };
    using P = fs::perms;
    const P rw = P::owner_read | P::owner_write | P::group_read | P::others_read;
    put(myres(), "fxmanifest.lua", "version '1.0.0'\n", rw);
    put(myres(), "client.lua", "old client\n", P::owner_read | P::owner_write | P::group_read);
    put(myres(), "config.lua", "Config = {} -- custom\n", P::owner_read | P::owner_write);
    put(myres(), "settings.lua", "Settings = {}\n", rw);
    put(myres(), "run.sh", "#!/bin/sh\n", rw | P::owner_exec | P::group_exec);
    put(myres(), "html/index.html", "<p>old</p>\n", rw);
    put(myres(), "notes", "installed notes\n", rw);
    put(shop() / "other", "fxmanifest.lua", "version '2.0.0'\n", rw);
    put(shop() / "other", "config.lua", "Other = {}\n", rw);
    put(shop() / "stale", "fxmanifest.lua", "version '0.1.0'\n", rw);
    put(resources() / "[misc]" / "third", "fxmanifest.lua", "version '3.0.0'\n", rw);
  }

  // The manifest-driven update's archive: myres and a member of other.
  void update_archive() const {
    // The entries include client.lua twice with different text, a path below notes (which is
    // installed as a file), a path leading out through .., two files beginning with FXAP, and an
    // empty folder entry.
    test::ZipWriter writer;
    writer.add_file("myres/fxmanifest.lua", "version '1.1.0'\n");
    writer.add_file("myres/client.lua", "new client, first\n");
    writer.add_file("myres/config.lua", "Config = { fresh = true }\n");
    writer.add_file("myres/config.lua.kestravon-new", "Config = { shipped = true }\n");
    writer.add_file("myres/settings.lua", "Settings = { fresh = true }\n");
    writer.add_file("myres/sql/install.sql", "CREATE TABLE t (id INT);\n");
    writer.add_file("myres/protected.lua", "FXAP\x01\x02\x03\x04\x05\x06\x07\x08");
    // The explicit length of 12 is needed because the literal holds NUL bytes; without it the
    // string would stop after FXAP.
    writer.add_file("myres/escrow.lua", std::string("FXAP\0\0\0\0\0\0\0\0", 12));
    writer.add_file("other/fxmanifest.lua", "version '2.1.0'\n");
    writer.add_file("myres/sub/deep/extra.lua", "extra\n");
    writer.add_file("myres/notes/a.txt", "below a file installed as notes\n");
    writer.add_file("myres/../escape.lua", "out\n");
    writer.add_file("myres/client.lua", "new client, second\n");
    writer.add_file("myres/run.sh", "#!/bin/sh\necho new\n");
    writer.add_folder("myres/empty/");
    writer.write(zip());
  }

  // The foreign apply's archive in single mode: one root folder, myres.
  void single_archive() const {
    test::ZipWriter writer;
    writer.add_file("myres/fxmanifest.lua", "version '1.2.0'\n");
    writer.add_file("myres/client.lua", "foreign client\n");
    writer.add_file("myres/config.lua", "Config = { archive = true }\n");
    writer.add_file("myres/html/index.html", "<p>new</p>\n");
    writer.add_file("myres/html/app.js", "app()\n");
    writer.add_file("myres/docs/readme.txt", "a file below docs\n");
    writer.add_file("myres/sub/deep/extra.lua", "extra\n");
    writer.add_file("myres/run.sh", "#!/bin/sh\necho foreign\n");
    writer.write(zip());
  }

  // The foreign apply's archive in multi mode: two installed resources,
  // a new one, an installed one that was not named, a loose file.
  void multi_archive() const {
    // halfres has a manifest in the archive, but only its one.lua is selected; stale/x.lua names
    // an installed resource that is not among the resource folders.
    test::ZipWriter writer;
    writer.add_file("myres/fxmanifest.lua", "version '1.3.0'\n");
    writer.add_file("myres/client.lua", "multi client\n");
    writer.add_file("myres/html/index.html", "<p>multi</p>\n");
    writer.add_file("other/fxmanifest.lua", "version '2.2.0'\n");
    writer.add_file("other/new.lua", "new in other\n");
    writer.add_file("other/config.lua", "Other = { archive = true }\n");
    writer.add_file("newres/fxmanifest.lua", "version '0.0.1'\n");
    writer.add_file("newres/a/b.lua", "b\n");
    writer.add_file("halfres/fxmanifest.lua", "version '0.0.2'\n");
    writer.add_file("halfres/one.lua", "one\n");
    writer.add_file("stale/x.lua", "x\n");
    writer.add_file("readme.txt", "loose\n");
    writer.write(zip());
  }

  json update_args(bool force_replace) const {
    // protected_files is added after the helper builds the manifest, so it is always present,
    // whether or not force_replace is set.
    json manifest = test::update_manifest("myres", "1.1.0", json::array({"client.lua"}), force_replace);
    manifest["protected_files"] = json::array({"protected.lua"});
    return json{{"serverPath", server().string()}, {"zipPath", zip().string()}, {"manifest", manifest}};
  }

  json alien_args(const std::vector<std::string>& selected, const json& merged,
                  const std::vector<std::string>& folders) const {
    return json{{"serverPath", server().string()},
                {"zipPath", zip().string()},
                {"selectedFiles", selected},
                {"mergedConfigs", merged},
                {"resourceFolders", folders}};
  }

  // Every entry below the server folder: path, kind, mode and bytes or link.
  std::string tree() const {
    std::vector<std::string> lines;
    // The iterator does not follow directory links by default, and lstat reports a link itself and
    // not its target. Lines are sorted because listing order is unspecified. A line reads, for
    // example, "resources/[shop]/myres/config.lua 600 file Config = {} -- custom\n".
    for (const auto& e : fs::recursive_directory_iterator(server())) {
      struct stat st {};
      // An entry that can no longer be examined is left out.
      if (::lstat(e.path().c_str(), &st) != 0) continue;
      std::ostringstream line;
      line << e.path().lexically_relative(server()).string() << ' ' << std::oct << (st.st_mode & 07777) << ' ';
      if (S_ISDIR(st.st_mode)) {
        line << "folder";
      } else if (S_ISLNK(st.st_mode)) {
        line << "link " << fs::read_symlink(e.path()).string();
      } else {
        line << "file " << shown_bytes(test::read_text(e.path()));
      }
      lines.push_back(line.str());
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  }

  // The trace with paths shortened: the server's below "server/", a work
  // folder's below "work:", a temporary name as "TMP"; the backup store's
  // flushes are left out (they run beside the extraction).
  std::string flushes(const std::vector<std::string>& lines, const fs::path& work_parent) const {
    std::string out;
    const std::string backups = (root() / "appdata").string();
    for (const std::string& line : lines) {
      // Each trace line is a kind, a space and a path; splitting at the first space keeps any
      // spaces inside the path.
      const std::size_t space = line.find(' ');
      const std::string kind = line.substr(0, space);
      fs::path path = line.substr(space + 1);
      // Flushes under root/appdata are dropped here.
      if (path.string().starts_with(backups)) continue;
      if (kestravon::fs::is_temporary_name(path.filename().string())) path = path.parent_path() / "TMP";
      std::string shown = path.string();
      // lexically_relative gives an empty path or one starting with ".." for paths outside
      // work_parent. The first component is the work folder, so a relative path a/b/c shows as
      // work:b/c and a alone shows as work:.
      if (const fs::path rel = path.lexically_relative(work_parent); !rel.empty() && !rel.string().starts_with("..")) {
        // The work folder's own name holds a random part.
        const std::string text = rel.string();
        const std::size_t slash = text.find('/');
        shown = "work:" + (slash == std::string::npos ? std::string(".") : text.substr(slash + 1));
      } else if (const fs::path below = path.lexically_relative(server());
                 !below.empty() && !below.string().starts_with("..")) {
        // Paths that are neither in the work folder nor under the server stay absolute.
        shown = "server/" + below.string();
      }
      out += kind + " " + shown + "\n";
    }
    return out;
  }

  // The reply with the scratch folder and the backup ids named by rank.
  std::string reply_text(std::string body) const {
    // Parsing runs without exceptions. IDs are numbered in the order found: backup_id first, then
    // the entries of backup_ids, so the first becomes BACKUP1.
    const json parsed = json::parse(body, nullptr, false);
    std::vector<std::string> ids;
    if (parsed.is_object() && parsed.contains("backup_id")) ids.push_back(parsed["backup_id"].get<std::string>());
    if (parsed.is_object() && parsed.contains("backup_ids")) {
      for (const json& id : parsed["backup_ids"]) ids.push_back(id.get<std::string>());
    }
    for (std::size_t i = 0; i < ids.size(); ++i) replace_all(body, ids[i], "BACKUP" + std::to_string(i + 1));
    // The scratch root differs between runs, so it is replaced by ROOT after the IDs.
    replace_all(body, root().string(), "ROOT");
    // The added newline ends the reply like every other line of the section, matching how
    // read_golden restores lines.
    return body + "\n";
  }
};

// The recording's sections by case name.
std::map<std::string, std::string> read_golden() {
  // A line starting "=== " opens a section, and out[name] creates it even if it turns out empty.
  // Lines before the first header are dropped, and getline strips each newline, so it is appended
  // again. A missing file gives an empty map.
  std::map<std::string, std::string> out;
  std::ifstream in(kGolden);
  std::string name, line;
  while (std::getline(in, line)) {
    if (line.starts_with("=== ")) {
      name = line.substr(4);
      out[name];
      continue;
    }
    if (!name.empty()) out[name] += line + "\n";
  }
  return out;
}

TEST_F(PlacementGolden, RepliesTreesAndFlushesStayAsRecorded) {
  struct Case {
    std::string name;
    std::function<void()> archive;
    std::string command;
    std::function<json()> args;
    bool other_volume = false;                   // the work folder on another file system
    std::optional<std::string> copy_limit = {};  // KESTRAVON_TEST_COPY_LIMIT
  };
  // "docs" is written as a merged text where the archive holds a folder.
  const json merged_single = {{"config.lua", "Config = {} -- custom, merged\n"}, {"docs", "merged docs\n"}};
  // Among the selections are a duplicate client.lua, missing.lua (absent from the archive),
  // ../escape.lua, the folder html, and docs, which is both a folder in the archive and a merged
  // text.
  const std::vector<std::string> single = {"fxmanifest.lua", "client.lua",      "client.lua",         "config.lua",
                                           "html",           "html/app.js",     "missing.lua",        "../escape.lua",
                                           "docs",           "docs/readme.txt", "sub/deep/extra.lua", "run.sh"};
  const std::vector<std::string> single_whole = {"fxmanifest.lua", "client.lua", "html/index.html",
                                                 "html/app.js",    "config.lua", "sub/deep/extra.lua",
                                                 "client.lua",     "run.sh"};
  const json merged_config = {{"config.lua", "Config = {} -- custom, merged\n"}};
  const json merged_multi = {{"other/config.lua", "Other = {} -- custom, merged\n"}};
  const std::vector<std::string> multi = {"myres/fxmanifest.lua",  "myres/client.lua", "myres/html/index.html",
                                          "other/fxmanifest.lua",  "other/new.lua",    "other/config.lua",
                                          "newres/fxmanifest.lua", "newres/a/b.lua",   "halfres/one.lua",
                                          "stale/x.lua",           "readme.txt",       "myres/client.lua"};
  const std::vector<std::string> folders = {"myres", "other"};
  const std::vector<Case> cases = {
      {"plan", [&] { update_archive(); }, "plan_update", [&] { return update_args(false); }},
      {"update", [&] { update_archive(); }, "apply_update", [&] { return update_args(false); }},
      {"update forced", [&] { update_archive(); }, "apply_update", [&] { return update_args(true); }},
      {"update, failing copy", [&] { update_archive(); }, "apply_update", [&] { return update_args(false); }, false,
       "8"},
      {"update, other volume", [&] { update_archive(); }, "apply_update", [&] { return update_args(false); }, true},
      {"single", [&] { single_archive(); }, "alien_apply",
       [&] { return alien_args(single, merged_single, {"myres"}); }},
      {"single, whole folders", [&] { single_archive(); }, "alien_apply",
       [&] { return alien_args(single_whole, merged_config, {"myres"}); }},
      {"single, failing copy", [&] { single_archive(); }, "alien_apply",
       [&] { return alien_args(single, merged_single, {"myres"}); }, false, "8"},
      {"single, other volume", [&] { single_archive(); }, "alien_apply",
       [&] { return alien_args(single, merged_single, {"myres"}); }, true},
      {"multi", [&] { multi_archive(); }, "alien_apply", [&] { return alien_args(multi, merged_multi, folders); }},
      {"multi, failing copy", [&] { multi_archive(); }, "alien_apply",
       [&] { return alien_args(multi, merged_multi, folders); }, false, "8"},
      {"multi, other volume", [&] { multi_archive(); }, "alien_apply",
       [&] { return alien_args(multi, merged_multi, folders); }, true},
  };
  // path() is empty when no second file system is available; the other-volume cases check this.
  const test::OtherVolumeDir other(root());
  // Any value of the variable turns recording on, even 0.
  const bool record = std::getenv("KESTRAVON_RECORD_GOLDEN") != nullptr;
  const std::map<std::string, std::string> golden = read_golden();
  std::string recording;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A recording made where these cases are skipped leaves their sections out of the file.
    if (c.other_volume && other.path().empty()) {
      std::cout << "[  SKIPPED ] " << c.name << ": no second file system here\n";
      continue;
    }
    install();
    c.archive();
    // Removing the backup store keeps backups made by one case from showing in the next case's
    // reply or tree.
    fs::remove_all(root() / "appdata" / "Kestravon");
    // Work folders are made under XDG_CACHE_HOME; the other-volume cases put it on a different
    // file system from the server.
    const fs::path work_parent = c.other_volume ? other.path() / "cache" : root() / "cache";
    test::ScopedEnv env;
    env.set("XDG_CACHE_HOME", work_parent.string());
    // Only the failing-copy cases give this variable a value.
    env.set("KESTRAVON_TEST_COPY_LIMIT", c.copy_limit);
    const json args = c.args();
    std::optional<Reply> reply;
    std::vector<std::string> lines;
    {
      // The trace lives only around the call, so it captures just the command's flushes; lines()
      // is read before the trace is destroyed.
      const test::FlushTrace trace(root());
      reply = invoke_handler(c.command, Payload(args));
      lines = trace.lines();
    }
    // Every case must resolve, and a failure shows the first 400 bytes of the body.
    ASSERT_TRUE(reply && reply->resolved) << (reply ? reply->body.substr(0, 400) : "not handled");
    // The section holds the same text that read_golden returns for the lines after the case's
    // header.
    const std::string section =
        "--- reply\n" + reply_text(reply->body) + "--- tree\n" + tree() + "--- flushes\n" + flushes(lines, work_parent);
    // The recording collects every case that runs, even when comparing, but it is written only in
    // record mode.
    recording += "=== " + c.name + "\n" + section;
    if (record) continue;
    const auto recorded = golden.find(c.name);
    ASSERT_NE(recorded, golden.end()) << "not recorded";
    EXPECT_EQ(section, recorded->second);
  }
  if (record) {
    // The whole file is overwritten with this run's sections.
    std::ofstream(kGolden) << recording;
    std::cout << "recorded " << kGolden.filename().string() << "\n";
  }
}

}  // namespace
}  // namespace kestravon
