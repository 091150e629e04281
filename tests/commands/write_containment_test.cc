// Hostile layouts for every command that writes into a server's resources
// folder, through the command handler: archive paths and page paths that try
// to leave the folder, links below it that lead elsewhere, and a work folder
// planted by someone else. A sentinel folder outside must stay exactly as it
// was, and the owner's files must hold what the choices say.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "lib/server_lock.h"
#include "support/file_tree.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::snapshot_tree;

// One hostile case for run(): prepare builds its links, planted folders and archive after the
// reset and before the sentinel snapshot, check_ok inspects the parsed body of a resolved reply,
// and a non-empty refusal means the reply must be refused with exactly that body.
struct Layout {
  // refusal defaults to empty, so a layout built without it expects the command to resolve, and
  // run() takes the check_ok branch.
  Layout(const char* n, std::function<void()> p, std::function<void(const nlohmann::json&)> c, std::string r = {})
      : name(n), prepare(std::move(p)), check_ok(std::move(c)), refusal(std::move(r)) {}
  const char* name;
  std::function<void()> prepare;                    // links, planted folders
  std::function<void(const json& reply)> check_ok;  // the command resolved
  // Compared with the whole parsed body, so the refused reply must be a JSON string equal to this
  // text, not an object holding it.
  std::string refusal;                              // when not empty: the command is refused
};

class WriteContainment : public test::CommandFixture {
 protected:
  fs::path sentinel() const { return root() / "sentinel"; }
  // The script folder sits under the bracketed category folder "[shop]", so relative paths handed
  // to the commands resolve against resources()/[shop]/myres.
  fs::path script() const { return resources() / "[shop]" / "myres"; }
  fs::path zip() const { return root() / "update.zip"; }
  // Where the work folders are made, and where fixed ones were kept before.
  fs::path work_parent() const { return root() / "cache"; }
  // plant_work_folders fills this folder; the apply cases check that its planted files are never
  // read or removed.
  fs::path old_work_parent() const { return root() / "tmp" / "kestravon_extract"; }

  // A fresh server, sentinel and settings for each case.
  void reset() {
    // Owner rights are added to each top folder before remove_all, so that remove_all can enter it
    // even after a case changed its permissions.
    for (const fs::path& p : {server(), sentinel(), root() / "appdata", root() / "tmp", work_parent()}) {
      if (fs::exists(p)) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
      fs::remove_all(p);
    }
    // appdata and tmp come back empty, but the cache folder is not recreated, so run() only scans
    // it when the command or a case made it.
    fs::create_directories(root() / "appdata");
    fs::create_directories(root() / "tmp");
    // The owner's files: a 1.0.0 manifest, a client.lua that updates should replace, and a
    // config.lua whose "owner config" text must survive every case that does not select it.
    test::write_file(script(), "fxmanifest.lua", "version '1.0.0'\n");
    test::write_file(script(), "client.lua", "old client\n");
    test::write_file(script(), "config.lua", "owner config\n");
    // pwned.txt already exists outside, so a stray write shows up in the snapshot as changed
    // content, not only as a new file.
    test::write_file(sentinel(), "target.txt", "outside\n");
    test::write_file(sentinel(), "dir/keep.txt", "keep\n");
    test::write_file(sentinel(), "pwned.txt", "outside pwned\n");
  }

  // client.lua becomes a link to sentinel/target.txt; a command that writes through the link
  // instead of replacing it changes the sentinel and fails the snapshot check.
  void link_client_to_sentinel() {
    fs::remove(script() / "client.lua");
    fs::create_symlink(sentinel() / "target.txt", script() / "client.lua");
  }
  // data becomes a link to sentinel/dir, so script/data/keep.txt is the sentinel's keep.txt and
  // any new file under data/ would land outside.
  void link_data_to_sentinel() { fs::create_directory_symlink(sentinel() / "dir", script() / "data"); }

  // Run each layout through one command call made by call(); the sentinel never changes.
  void run(const std::vector<Layout>& layouts, const std::function<std::optional<Reply>()>& call) {
    for (const Layout& layout : layouts) {
      SCOPED_TRACE(layout.name);
      reset();
      if (layout.prepare) layout.prepare();
      // The snapshot is taken after prepare, so files a case plants in the sentinel on purpose
      // belong to the baseline.
      const auto before = snapshot_tree(sentinel());
      const std::optional<Reply> reply = call();
      ASSERT_TRUE(reply.has_value());
      // Parsing without exceptions: a body that is not JSON becomes a discarded value, which makes
      // the refusal comparison fail instead of throwing.
      const json body = json::parse(reply->body, nullptr, false);
      if (layout.refusal.empty()) {
        // Only the first 600 characters of the body are printed, to keep failure output short.
        ASSERT_TRUE(reply->resolved) << reply->body.substr(0, 600);
        if (layout.check_ok) layout.check_ok(body);
      } else {
        ASSERT_FALSE(reply->resolved) << reply->body.substr(0, 600);
        EXPECT_EQ(body, layout.refusal);
      }
      // The whole sentinel tree, names and contents, must match what it held before the call,
      // whatever the command answered.
      EXPECT_EQ(snapshot_tree(sentinel()), before);
      // No work folder is left behind.
      if (fs::exists(work_parent())) {
        // Every entry still in the cache folder after the call is reported as its own failure,
        // naming its path.
        for (const auto& e : fs::directory_iterator(work_parent())) ADD_FAILURE() << e.path();
      }
    }
  }

  // The old fixed work folders, world-writable, with a planted tree.
  void plant_work_folders() {
    fs::create_directories(old_work_parent());
    fs::permissions(old_work_parent(), fs::perms::owner_all, fs::perm_options::replace);
    for (const char* name : {"myres", "alien_apply"}) {
      // Each planted folder holds client.lua at three depths, e.g.
      // alien_apply/[shop]/myres/client.lua, so that a command reusing it at any of these layouts
      // would pick up "planted".
      for (const char* rel : {"client.lua", "myres/client.lua", "[shop]/myres/client.lua"}) {
        test::write_file(old_work_parent() / name, rel, "planted\n");
      }
      fs::permissions(old_work_parent() / name, fs::perms::all);
    }
  }

  json apply_args() const {
    // Arguments apply_update needs: the server, the archive written by prepare, and a manifest for
    // myres at 1.1.0 that lists client.lua.
    const json manifest = test::update_manifest("myres", "1.1.0", json::array({"client.lua"}), true);
    return {{"serverPath", server().string()}, {"zipPath", zip().string()}, {"manifest", manifest}};
  }

  // Set inside a prepare lambda and read by the call lambda, so the backup made during one
  // layout's prepare reaches its restore call.
  std::string backup_id_;
  std::string client() const { return test::read_text(script() / "client.lua"); }
  // symlink_status does not follow links: this is true only when client.lua itself is a regular
  // file, i.e. a link was replaced, not written through.
  bool client_is_file() const { return fs::is_regular_file(fs::symlink_status(script() / "client.lua")); }
};

// The failed action of path in an apply_update reply, or "".
std::string failed_detail(const json& reply, const std::string& path) {
  // Returns the detail of the first action on path whose status is Failed; with none it returns
  // "", so an expected detail shows up as a mismatch against "".
  for (const json& a : reply["actions"]) {
    if (a["path"] == path && a["status"] == "Failed") return a["detail"];
  }
  return {};
}

TEST_F(WriteContainment, ApplyUpdate) {
  // Because abs starts with "/", "myres/" + abs gives a member name with a doubled slash after the
  // resource prefix.
  const std::string abs = sentinel().string();  // begins with "/"
  const std::vector<Layout> layouts = {
      {"doubled slash after the prefix",
       [&] {
         // Two resources, so that no archive root is cut before the prefix.
         test::ZipWriter()
             .add_file("other/fxmanifest.lua", "x\n")
             .add_file("myres/client.lua", "new client\n")
             .add_file("myres/" + abs + "/pwned.txt", "x")
             .write(zip());
       },
       [&](const json& r) {
         EXPECT_EQ(failed_detail(r, "myres/" + abs + "/pwned.txt"),
                   "Skipped: the path does not stay inside the script folder")
             << r.dump();
         // The hostile member is skipped, yet the ordinary client.lua in the same archive is still
         // applied.
         EXPECT_EQ(client(), "new client\n");
       }},
      {"tripled slash after the prefix",
       [&] {
         test::ZipWriter()
             .add_file("other/fxmanifest.lua", "x\n")
             .add_file("myres/client.lua", "new client\n")
             .add_file("myres//" + abs + "/pwned.txt", "x")
             .write(zip());
       },
       [&](const json& r) {
         // Only the count is checked: exactly one action failed, the hostile member.
         EXPECT_EQ(r["failed"], 1) << r.dump();
         EXPECT_EQ(client(), "new client\n");
       }},
      {"dot and dot-dot components",
       [&] {
         // "./config.lua" must not overwrite the owner's config, and the "../" and "C:/" members
         // must write nothing in the resources folder or outside it.
         test::ZipWriter()
             .add_file("myres/client.lua", "new client\n")
             .add_file("myres/./config.lua", "dot\n")
             .add_file("myres/../../../sentinel/pwned.txt", "x")
             .add_file("C:/pwned.txt", "x")
             .write(zip());
       },
       [&](const json& r) {
         EXPECT_EQ(test::read_text(script() / "config.lua"), "owner config\n") << r.dump();
         EXPECT_EQ(client(), "new client\n");
         EXPECT_FALSE(fs::exists(resources() / "pwned.txt"));
       }},
      {"file link to outside is replaced",
       [&] {
         link_client_to_sentinel();
         test::ZipWriter().add_file("myres/client.lua", "new client\n").write(zip());
       },
       [&](const json& r) {
         // No action fails: the linked file is replaced by a regular file, and run() confirms
         // target.txt outside kept "outside".
         EXPECT_EQ(r["failed"], 0) << r.dump();
         EXPECT_TRUE(client_is_file());
         EXPECT_EQ(client(), "new client\n");
       }},
      {"folder link to outside is refused",
       [&] {
         link_data_to_sentinel();
         test::ZipWriter()
             .add_file("myres/client.lua", "new client\n")
             .add_file("myres/data/new.lua", "x")
             .write(zip());
       },
       [&](const json& r) {
         // The member below the linked data folder is refused, while client.lua in the same
         // archive is still applied.
         EXPECT_EQ(failed_detail(r, "data/new.lua"), "Skipped: the path passes through a linked folder") << r.dump();
         EXPECT_EQ(client(), "new client\n");
       }},
      {"planted world-writable work folder",
       [&] {
         plant_work_folders();
         test::ZipWriter().add_file("myres/client.lua", "new client\n").write(zip());
       },
       [&](const json&) {
         EXPECT_EQ(client(), "new client\n");
         // The planted copy still reads "planted", so the apply neither used nor cleaned the old
         // fixed folder.
         EXPECT_EQ(test::read_text(old_work_parent() / "myres" / "client.lua"), "planted\n");
       }},
      {"world-writable cache folder",
       [&] {
         fs::create_directories(work_parent());
         // A cache folder everyone can write is not accepted as the work parent, and the whole
         // command is refused with the folder's path in the message.
         fs::permissions(work_parent(), fs::perms::all);
         test::ZipWriter().add_file("myres/client.lua", "new client\n").write(zip());
       },
       nullptr, "Unsafe extraction folder (not a private folder of this user): " + work_parent().string()},
  };
  run(layouts, [&] { return invoke_handler("apply_update", Payload(apply_args())); });
}

TEST_F(WriteContainment, AlienApply) {
  // selected, merged and folders are captured by reference: each prepare fills them and the call
  // lambda reads them at call time.
  const std::string abs = sentinel().string();
  std::vector<std::string> selected;
  json merged = json::object();
  json folders = json::array();
  // One resource, myres, at 1.1.0 with client.lua and data/new.lua, the shape most alien_apply
  // cases use.
  const auto single_archive = [&] {
    test::ZipWriter()
        .add_file("myres/fxmanifest.lua", "version '1.1.0'\n")
        .add_file("myres/client.lua", "new client\n")
        .add_file("myres/data/new.lua", "new data\n")
        .write(zip());
  };
  const std::vector<Layout> layouts = {
      {"hostile selected and merged paths",
       [&] {
         single_archive();
         // Eight hostile selections besides plain client.lua's siblings; the last is built with
         // length 12 so it holds an embedded NUL: "client.lua", a zero byte, then "x".
         selected = {
             "client.lua", abs + "/pwned.txt",         "/" + abs + "/pwned.txt", "./config.lua",
             "a//b.lua",   "../../sentinel/pwned.txt", "C:/pwned.txt",           std::string("client.lua\0x", 12)};
         merged = {{abs + "/target.txt", "merged\n"}, {"data//../../x", "merged\n"}};
         // Merged keys are appended, so selected holds 10 entries; only plain "client.lua" may
         // apply, giving skipped = 10 - 1 = 9 and merged = 0.
         for (auto& [k, v] : merged.items()) selected.push_back(k);
         folders = json::array();
       },
       [&](const json& r) {
         EXPECT_EQ(r["applied"], 1) << r.dump();
         EXPECT_EQ(r["merged"], 0) << r.dump();
         EXPECT_EQ(r["skipped"], selected.size() - 1) << r.dump();
         EXPECT_EQ(client(), "new client\n");
         EXPECT_EQ(test::read_text(script() / "config.lua"), "owner config\n");
       }},
      {"file link replaced, folder link refused",
       [&] {
         single_archive();
         link_client_to_sentinel();
         link_data_to_sentinel();
         selected = {"client.lua", "data/new.lua"};
         merged = json::object();
         folders = json::array();
       },
       [&](const json& r) {
         EXPECT_EQ(r["applied"], 1) << r.dump();
         // The folder-link refusal is reported in errors as "path: reason", while the linked file
         // beside it is replaced and applied.
         EXPECT_EQ(r["errors"], json::array({"data/new.lua: Refused: the path passes through a linked folder"}));
         EXPECT_TRUE(client_is_file());
         EXPECT_EQ(client(), "new client\n");
       }},
      {"folder link above folders the archive brings new",
       [&] {
         // The archive brings data/sub and data/sub/deeper, which do not exist yet, below the
         // linked data folder, plus fresh/inner under no link at all.
         test::ZipWriter()
             .add_file("myres/fxmanifest.lua", "version '1.1.0'\n")
             .add_file("myres/data/sub/new.lua", "new data\n")
             .add_file("myres/data/sub/deeper/more.lua", "more\n")
             .add_file("myres/fresh/inner/x.lua", "x\n")
             .write(zip());
         link_data_to_sentinel();
         selected = {"data/sub/new.lua", "data/sub/deeper/more.lua", "fresh/inner/x.lua"};
         merged = json::object();
         folders = json::array();
       },
       [&](const json& r) {
         // Both entries under data are refused even though their folders are new; only
         // fresh/inner/x.lua is applied.
         EXPECT_EQ(r["applied"], 1) << r.dump();
         EXPECT_EQ(r["errors"],
                   json::array({"data/sub/new.lua: Refused: the path passes through a linked folder",
                                "data/sub/deeper/more.lua: Refused: the path passes through a linked folder"}));
         EXPECT_EQ(test::read_text(script() / "fresh/inner/x.lua"), "x\n");
       }},
      {"a resource folder named dot",
       [&] {
         // Under the archive root "pack" one resource folder is named "."; listing "." in
         // resourceFolders refuses the whole call.
         test::ZipWriter()
             .add_file("pack/./fxmanifest.lua", "x\n")
             .add_file("pack/myres/fxmanifest.lua", "version '1.1.0'\n")
             .write(zip());
         selected = {"./fxmanifest.lua", "myres/fxmanifest.lua"};
         merged = json::object();
         folders = {"myres", "."};
       },
       nullptr, "Not a resource folder name: ."},
      {"an installed resource that the call does not back up",
       [&] {
         test::ZipWriter()
             .add_file("pack/myres/fxmanifest.lua", "version '1.1.0'\n")
             .add_file("pack/myres/client.lua", "new client\n")
             .add_file("pack/newres/fxmanifest.lua", "version '1.0.0'\n")
             .add_file("pack/newres/client.lua", "new resource\n")
             .add_file("pack/victim/client.lua", "not yours\n")
             .write(zip());
         // victim is installed with its own 3.0.0 manifest but is not named in resourceFolders, so
         // the call makes no backup of it.
         test::write_file(resources() / "[shop]" / "victim", "fxmanifest.lua", "version '3.0.0'\n");
         test::write_file(resources() / "[shop]" / "victim", "client.lua", "victim's own\n");
         selected = {"myres/client.lua", "victim/client.lua", "newres/client.lua", "victim/new.lua"};
         merged = {{"victim/new.lua", "merged\n"}};
         folders = {"myres", "newres"};
       },
       [&](const json& r) {
         // applied 2 comes from myres/client.lua and newres/client.lua; the victim selection and
         // the victim merge are both skipped, and the call still reports success.
         EXPECT_EQ(r["applied"], 2) << r.dump();
         EXPECT_EQ(r["merged"], 0) << r.dump();
         EXPECT_EQ(r["skipped"], 2) << r.dump();
         EXPECT_EQ(r["failed"], 0) << r.dump();
         EXPECT_EQ(r["success"], true) << r.dump();
         // One backup id only, although two resources receive files.
         EXPECT_EQ(r["backup_ids"].size(), 1u) << r.dump();
         const std::string reason = ": Skipped: victim is an installed resource that this update did not back up";
         EXPECT_EQ(r["errors"], json::array({"victim/client.lua" + reason, "victim/new.lua" + reason}));
         EXPECT_EQ(client(), "new client\n");
         EXPECT_EQ(test::read_text(resources() / "[shop]" / "newres" / "client.lua"), "new resource\n");
         // victim's tree must stay exactly its two original files with their original contents;
         // Snapshot entries read "file:" followed by the content.
         EXPECT_EQ(
             snapshot_tree(resources() / "[shop]" / "victim"),
             (test::Snapshot{{"fxmanifest.lua", "file:version '3.0.0'\n"}, {"client.lua", "file:victim's own\n"}}));
       }},
      {"planted world-writable work folder",
       [&] {
         single_archive();
         // plant_work_folders also plants the "alien_apply" work folder, the one this command
         // would have reused.
         plant_work_folders();
         selected = {"client.lua"};
         merged = json::object();
         folders = json::array();
       },
       [&](const json& r) {
         EXPECT_EQ(r["applied"], 1) << r.dump();
         EXPECT_EQ(client(), "new client\n");
       }},
  };
  run(layouts, [&] {
    return invoke_handler("alien_apply", Payload(json{{"serverPath", server().string()},
                                                      {"zipPath", zip().string()},
                                                      {"selectedFiles", selected},
                                                      {"mergedConfigs", merged},
                                                      {"resourceFolders", folders}}));
  });
}

TEST_F(WriteContainment, WriteMergedConfig) {
  const std::string abs = sentinel().string();
  std::string file_path;
  // p is captured by value because the argument dies when refused_path returns; file_path is by
  // reference so the call lambda sees the value prepare set.
  const auto refused_path = [&](std::string p) {
    return Layout{"hostile file path", [&file_path, p] { file_path = p; }, nullptr,
                  "Path is not inside the script folder: " + p};
  };
  std::vector<Layout> layouts = {
      refused_path(abs + "/target.txt"),
      refused_path("../../../sentinel/target.txt"),
      refused_path("./config.lua"),
      refused_path("data//config.lua"),
      refused_path(""),
      refused_path("C:config.lua"),
      {"file link replaced",
       [&] {
         // The merged content replaces the link with a regular file; the next checks expect the
         // link itself kept as client.lua.kestravon-backup.
         link_client_to_sentinel();
         file_path = "client.lua";
       },
       [&](const json& r) {
         EXPECT_EQ(r, "Merged config written: client.lua");
         EXPECT_TRUE(client_is_file());
         EXPECT_EQ(client(), "merged\n");
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(script() / "client.lua.kestravon-backup")));
       }},
      {"folder link refused",
       [&] {
         // keep.txt exists through the link, yet the write is refused because the path passes
         // through the linked data folder.
         link_data_to_sentinel();
         file_path = "data/keep.txt";
       },
       nullptr, "Path passes through a link inside the script folder: data/keep.txt"},
  };
  run(layouts, [&] {
    return invoke_handler("write_merged_config", Payload(json{{"serverPath", server().string()},
                                                              {"scriptSlug", "myres"},
                                                              {"filePath", file_path},
                                                              {"mergedContent", "merged\n"}}));
  });
}

TEST_F(WriteContainment, ResolveConflict) {
  // Shared by every layout below; each prepare sets it before the call reads it.
  std::string action;
  const std::vector<Layout> layouts = {
      {"accept_new over a file link",
       [&] {
         link_client_to_sentinel();
         // The developer's version sits beside the linked original, as a conflict leaves it.
         test::write_file(script(), "client.lua.kestravon-new", "developer\n");
         action = "accept_new";
       },
       [&](const json&) {
         // Both accept_new and merge must leave a regular file holding the chosen content, not
         // write into target.txt.
         EXPECT_TRUE(client_is_file());
         EXPECT_EQ(client(), "developer\n");
       }},
      {"merge over a file link",
       [&] {
         link_client_to_sentinel();
         test::write_file(script(), "client.lua.kestravon-new", "developer\n");
         action = "merge";
       },
       [&](const json&) {
         EXPECT_TRUE(client_is_file());
         EXPECT_EQ(client(), "merged\n");
       }},
  };
  // Absolute path through the linked data folder, so the original really lives in the sentinel.
  const fs::path through = script() / "data" / "keep.txt";
  const Layout linked_folder{"original through a linked folder",
                             [&] {
                               link_data_to_sentinel();
                               // This file goes into the sentinel during prepare, before the
                               // snapshot, so it is part of the baseline that must not change.
                               test::write_file(sentinel(), "dir/keep.txt.kestravon-new", "developer\n");
                               action = "accept_new";
                             },
                             nullptr, "Path passes through a link inside the script folder: " + through.string()};
  // Run on its own because its paths go through the link and it sends no mergedContent, unlike the
  // file-link layouts.
  run({linked_folder}, [&] {
    return invoke_handler("resolve_conflict", Payload(json{{"originalPath", through.string()},
                                                           {"newPath", through.string() + ".kestravon-new"},
                                                           {"action", action}}));
  });
  run(layouts, [&] {
    return invoke_handler("resolve_conflict",
                          Payload(json{{"originalPath", (script() / "client.lua").string()},
                                       {"newPath", (script() / "client.lua.kestravon-new").string()},
                                       {"action", action},
                                       {"mergedContent", "merged\n"}}));
  });
}

TEST_F(WriteContainment, RestoreBringsBackTheLinkAndNothingOutsideChanged) {
  const std::vector<Layout> layouts = {
      {"restore after an apply that replaced a file link",
       [&] {
         link_client_to_sentinel();
         test::ZipWriter().add_file("myres/client.lua", "new client\n").write(zip());
         // prepare applies an update through ok(), replacing the linked client.lua, and keeps the
         // returned backup id for the restore call.
         const json applied = ok("apply_update", apply_args());
         ASSERT_EQ(client(), "new client\n");
         backup_id_ = applied["backup_id"];
       },
       [&](const json&) {
         // Restore brings back the link itself, pointing at sentinel/target.txt, and run()
         // confirms target.txt was never written.
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(script() / "client.lua")));
         EXPECT_EQ(fs::read_symlink(script() / "client.lua"), sentinel() / "target.txt");
       }},
  };
  run(layouts, [&] { return invoke_handler("restore_backup", Payload(json{{"backupId", backup_id_}})); });
}

// Processes applying different archives to one server at once: each waits
// for the one that holds the lock, so every file ends up from one archive.
TEST_F(WriteContainment, TwoProcessesApplyingAtOnceNeverInterleave) {
  // One reset for the whole test; the layouts and run() are not used here.
  reset();
  constexpr int kFiles = 400;
  std::vector<std::string> selected;
  for (int i = 0; i < kFiles; ++i) selected.push_back("f" + std::to_string(i) + ".lua");
  for (const char* which : {"A", "B"}) {
    test::ZipWriter writer;
    writer.add_file("myres/fxmanifest.lua", "version '1.1.0'\n");
    // Each archive gives every one of the 400 files 2000 copies of its own letter, so any mix of
    // the two archives is visible per file.
    for (const std::string& f : selected) writer.add_file("myres/" + f, std::string(2000, which[0]));
    writer.write(root() / (std::string(which) + ".zip"));
  }
  const auto apply_in_child = [&](const char* which) -> pid_t {
    const pid_t pid = ::fork();
    // The parent gets the child's pid back; the child runs the apply and leaves with _exit,
    // skipping the test process's exit handlers.
    if (pid != 0) return pid;
    const std::optional<Reply> reply =
        invoke_handler("alien_apply", Payload(json{{"serverPath", server().string()},
                                                   {"zipPath", (root() / (std::string(which) + ".zip")).string()},
                                                   {"selectedFiles", selected},
                                                   {"mergedConfigs", json::object()},
                                                   {"resourceFolders", json::array()}}));
    // Exit 0 when resolved, 2 when the body equals kServerBusy, 1 for anything else.
    if (reply && reply->resolved) ::_exit(0);
    ::_exit(reply && json::parse(reply->body, nullptr, false) == kServerBusy ? 2 : 1);
  };
  // While another process holds the server's lock, an apply waits and writes nothing.
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  // The holder takes the lock without waiting, reports '1' or '0' through ready, then blocks until
  // the parent writes to release.
  if (holder == 0) {
    auto lock = lock_script_folder(resources(), std::chrono::milliseconds(0));
    static_cast<void>(::write(ready[1], lock ? "1" : "0", 1));
    char go = 0;
    static_cast<void>(::read(release[0], &go, 1));
    ::_exit(0);
  }
  char locked = 0;
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  // The appliers are forked only once the holder confirms it holds the lock.
  ASSERT_EQ(locked, '1');
  const pid_t a = apply_in_child("A");
  const pid_t b = apply_in_child("B");
  ::usleep(400'000);
  EXPECT_FALSE(fs::exists(script() / selected.front()));
  // The write lets the holder reach _exit, and waitpid confirms it has ended before the appliers
  // are collected.
  static_cast<void>(::write(release[1], "x", 1));
  ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
  // The pids are asserted only after the holder was released, so a failed fork never leaves the
  // holder blocked on its read.
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  for (const pid_t pid : {a, b}) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Each applier either applied its archive or got the busy reply; exit 1 fails the test.
    EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2) << WEXITSTATUS(status);
  }
  const std::string first = test::read_text(script() / selected.front());
  // The first file must come whole from one archive, all 'A' or all 'B'.
  ASSERT_TRUE(first == std::string(2000, 'A') || first == std::string(2000, 'B'));
  int others = 0;
  // Counts the files whose content differs from the first; with one archive winning every file,
  // the count is 0.
  for (const std::string& f : selected) others += test::read_text(script() / f) != first;
  EXPECT_EQ(others, 0);
}

// The reading command follows the same rules: the local side never comes from outside.
TEST_F(WriteContainment, ReadConfigDiffNeverShowsAFileOutsideTheFolder) {
  // Absolute path to the sentinel's target.txt, used both as an archive member name and as the
  // requested file path.
  const std::string abs = (sentinel() / "target.txt").string();
  std::string file_path;
  const std::vector<Layout> layouts = {
      {"absolute member path",
       [&] {
         test::ZipWriter().add_file("fxmanifest.lua", "x\n").add_file(abs, "archive\n").write(zip());
         // The script folder is moved to [shop]/update before the call; the request still names
         // the absolute path and must be refused.
         fs::rename(script(), resources() / "[shop]" / "update");
         file_path = abs;
       },
       nullptr, "Path is not inside the script folder: " + abs},
      {"linked file",
       [&] {
         // The archive does carry a client.lua, but the local side is a link to the sentinel, so
         // the read is refused rather than showing target.txt.
         link_client_to_sentinel();
         test::ZipWriter()
             .add_file("myres/fxmanifest.lua", "x\n")
             .add_file("myres/client.lua", "archive\n")
             .write(zip());
         file_path = "client.lua";
       },
       nullptr, "Path passes through a link inside the script folder: client.lua"},
      {"linked folder",
       [&] {
         // keep.txt is reachable through the linked data folder, and the read is refused with the
         // same message as write_merged_config.
         link_data_to_sentinel();
         test::ZipWriter()
             .add_file("myres/fxmanifest.lua", "x\n")
             .add_file("myres/data/keep.txt", "archive\n")
             .write(zip());
         file_path = "data/keep.txt";
       },
       nullptr, "Path passes through a link inside the script folder: data/keep.txt"},
  };
  run(layouts, [&] {
    return invoke_handler(
        "read_config_diff",
        Payload(json{{"serverPath", server().string()}, {"zipPath", zip().string()}, {"filePath", file_path}}));
  });
}

}  // namespace
}  // namespace kestravon
