// Backups are whole or absent, through the command handler: a backup or a
// deletion killed at any step, or a backup failing on a full disk, leaves no
// listed or listed-looking backup and the next run clears what it left; a restore
// refuses an incomplete backup, a restore that fails leaves the script folder
// exactly as it was, and a store overlapping the script folder is refused.
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "backups/backup_store.h"
#include "commands/command_fixture.h"
#include "platform/fs/locked_folder.h"
#include "platform/fs/whole_file.h"
#include "support/file_tree.h"
#include "support/flush_trace.h"
#include "support/ordinary_user.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::Snapshot;
using test::snapshot_tree;

class BackupSafety : public test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    script_ = resources() / "myscript";
    test::write_file(script_, "fxmanifest.lua", "version '1.0.0'\n");
    for (int i = 0; i < 4; ++i) test::write_file(script_, "f" + std::to_string(i) + ".lua", "-- f" + std::to_string(i));
    test::write_file(script_, "client/main.lua", "print('v1')\n");
    test::write_file(script_, ".env", "SECRET=1\n");
  }

  json create() {
    return ok("create_backup", {{"scriptPath", script_.string()}, {"scriptSlug", "myscript"}, {"reason", "test"}});
  }
  fs::path store() const { return root() / "appdata" / "Kestravon" / "backups"; }
  std::size_t listed() { return ok("list_backups", {{"scriptSlug", "myscript"}})["backups"].size(); }
  void set_backup_path(const fs::path& path) {
    json cfg = ok("get_config", json::object());
    cfg["backup_path"] = path.string();
    ok("save_config", {{"cfg", cfg}});
  }

  fs::path script_;
};

// Runs work in a child process that work may end at any point with
// _exit, as a kill would end it: nothing of it cleans up after itself.
void killed_in_child(const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
}

// The entries of the store: listed backups and private leftovers alike.
std::set<std::string> entries_of(const fs::path& store) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(store)) names.insert(entry.path().filename().string());
  return names;
}

TEST_F(BackupSafety, ADeletionKilledAtAnyStepLeavesNoListedPartialBackup) {
  struct Case {
    const char* name;
    int steps;  // steps the deletion takes before it is killed
  } cases[] = {
      {"killed before it starts", 0}, {"killed once unlisted", 1},          {"killed after one file", 2},
      {"killed halfway", 5},          {"killed before the last folder", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json backup = create();
    const std::string id = backup.value("id", "");
    ASSERT_EQ(backup.value("file_count", 0), 7);
    const Snapshot backed_up = test::snapshot_tree(script_);
    test::write_file(script_, "added.lua", "-- later\n");
    const Snapshot changed = test::snapshot_tree(script_);

    killed_in_child([&] {
      int left = c.steps;
      static_cast<void>(delete_backup_in_steps(id, [&left] {
        if (left-- <= 0) ::_exit(0);
        return true;
      }));
    });

    if (c.steps == 0) {
      EXPECT_EQ(listed(), 1u);
      ok("restore_backup", {{"backupId", id}});
      EXPECT_EQ(test::snapshot_tree(script_), backed_up);
      EXPECT_EQ(ok("delete_backup", {{"backupId", id}}), json(nullptr));
    } else {
      EXPECT_EQ(listed(), 0u);
      EXPECT_FALSE(fs::exists(store() / id));
      EXPECT_EQ(refused("restore_backup", {{"backupId", id}}), "Backup not found: " + id);
      EXPECT_EQ(test::snapshot_tree(script_), changed);
    }
    // The next backup clears what the killed run left: the store holds it alone.
    const std::string next = create().value("id", "");
    EXPECT_EQ(entries_of(store()), std::set<std::string>{next});
    EXPECT_EQ(ok("delete_backup", {{"backupId", next}}), json(nullptr));
    EXPECT_TRUE(fs::is_empty(store()));
    fs::remove(script_ / "added.lua");
  }
}

// What a deletion killed midway left is cleared by whichever command of the
// store comes next, before it answers as it would have anyway; a live run's
// private folder stays through all of them.
TEST_F(BackupSafety, EveryStoreCommandFinishesADeletionCutShort) {
  const auto private_entries = [&] {
    std::set<std::string> names;
    for (const std::string& name : entries_of(store())) {
      if (name.starts_with(".kestravon-store-")) names.insert(name);
    }
    return names;
  };
  const struct {
    const char* name;
    std::function<void(const std::string& killed, const std::string& other)> run;
  } commands[] = {
      {"list_backups",
       [&](const std::string&, const std::string& other) {
         EXPECT_EQ(ok("list_backups", json::object())["backups"].size(), 1u);
         EXPECT_EQ(ok("list_backups", json::object())["backups"][0]["id"], other);
       }},
      {"delete_backup of the same id",
       [&](const std::string& killed, const std::string&) {
         EXPECT_EQ(refused("delete_backup", {{"backupId", killed}}), "Backup not found: " + killed);
       }},
      {"delete_backup of another",
       [&](const std::string&, const std::string& other) {
         EXPECT_EQ(ok("delete_backup", {{"backupId", other}}), json(nullptr));
       }},
      {"restore_backup of the same id",
       [&](const std::string& killed, const std::string&) {
         EXPECT_EQ(refused("restore_backup", {{"backupId", killed}}), "Backup not found: " + killed);
       }},
      {"restore_backup of another",
       [&](const std::string&, const std::string& other) {
         ok("restore_backup", {{"backupId", other}});
       }},
      {"create_backup", [&](const std::string&, const std::string&) { create(); }},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    const std::string killed = create().value("id", "");
    const std::string other = create().value("id", "");
    killed_in_child([&] {
      int left = 3;  // unlisted, then two files removed
      static_cast<void>(delete_backup_in_steps(killed, [&left] {
        if (left-- <= 0) ::_exit(0);
        return true;
      }));
    });
    ASSERT_EQ(private_entries().size(), 1u);
    auto made = kestravon::fs::LockedFolder::create(store(), ".kestravon-store-");
    ASSERT_TRUE(made.has_value());
    std::optional<kestravon::fs::LockedFolder> live(std::move(*made));
    const std::string live_name = live->path().filename().string();

    c.run(killed, other);

    EXPECT_EQ(private_entries(), std::set<std::string>{live_name});
    live.reset();
    for (const std::string& name : entries_of(store())) ASSERT_TRUE(fs::remove_all(store() / name) > 0);
  }
}

TEST_F(BackupSafety, ABackupKilledOrFailingLeavesNoBackupFolder) {
  struct Case {
    const char* name;
    bool killed;  // run in a child process that ends there
    std::function<void()> run;
  } cases[] = {
      {"killed once the files are copied", true,
       [this] {
         static_cast<void>(
             backup_script_folder(script_.string(), "myscript", "test", system_now, [](std::string_view stage) {
               if (stage == "copied") ::_exit(0);
             }));
       }},
      {"killed once described, before it is listed", true,
       [this] {
         static_cast<void>(
             backup_script_folder(script_.string(), "myscript", "test", system_now, [](std::string_view stage) {
               if (stage == "described") ::_exit(0);
             }));
       }},
      {"the disk full part way through a file", false,
       [this] {
         test::write_file(script_, "big.lua", std::string(4096, 'x'));
         test::ScopedEnv full;
         full.set("KESTRAVON_TEST_STORE_COPY_LIMIT", "100");
         EXPECT_EQ(
             refused("create_backup", {{"scriptPath", script_.string()}, {"scriptSlug", "myscript"}, {"reason", "x"}}),
             "Failed to copy big.lua: File too large");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(store());
    if (c.killed) {
      killed_in_child(c.run);
    } else {
      c.run();
    }
    EXPECT_EQ(listed(), 0u);
    // Nothing that looks like a backup: only the run's private folder, hidden.
    for (const std::string& name : entries_of(store())) EXPECT_TRUE(name.starts_with('.')) << name;
    fs::remove(script_ / "big.lua");
    const std::string next = create().value("id", "");
    EXPECT_EQ(entries_of(store()), std::set<std::string>{next});
    EXPECT_EQ(ok("delete_backup", {{"backupId", next}}), json(nullptr));
  }
}

TEST_F(BackupSafety, RestoreRefusesABackupMissingFiles) {
  const std::string id = create().value("id", "");
  fs::remove(store() / id / "f1.lua");
  fs::remove_all(store() / id / "client");
  test::write_file(script_, "added.lua", "-- later\n");
  const Snapshot before = test::snapshot_tree(script_);
  EXPECT_EQ(refused("restore_backup", {{"backupId", id}}), "Backup is incomplete: only 5 of 7 files are present");
  EXPECT_EQ(test::snapshot_tree(script_), before);
}

TEST_F(BackupSafety, ARestoreThatFailsLeavesTheFolderAsItWas) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& backup)> damage;
    const char* message;
  } cases[] = {
      {"a folder kept by a hidden file where the backup has a file",
       [this](const fs::path&) {
         fs::remove(script_ / "f2.lua");
         test::write_file(script_, "f2.lua/.keep", "mine\n");
       },
       "Failed to restore f2.lua: Is a directory; the script folder was left unchanged"},
      {"a file of the backup that cannot be copied",
       [](const fs::path& backup) {
         fs::remove(backup / "f2.lua");
         ASSERT_EQ(::mkfifo((backup / "f2.lua").c_str(), 0644), 0);
       },
       "Failed to restore f2.lua: Invalid argument; the script folder was left unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = create().value("id", "");
    test::write_file(script_, "added.lua", "-- later\n");
    test::write_file(script_, "f0.lua", "-- edited\n");
    c.damage(store() / id);
    const Snapshot before = test::snapshot_tree(script_);
    const Snapshot neighbours = test::snapshot_tree(resources());

    EXPECT_EQ(refused("restore_backup", {{"backupId", id}}), c.message);
    EXPECT_EQ(test::snapshot_tree(script_), before);
    EXPECT_EQ(test::snapshot_tree(resources()), neighbours);  // no staging folder left behind

    ok("delete_backup", {{"backupId", id}});
    fs::remove_all(script_ / "f2.lua");
    test::write_file(script_, "f2.lua", "-- f2");
  }
}

TEST_F(BackupSafety, ARestoreEndsAsTheClearingPassesWould) {
  fs::create_symlink("f0.lua", script_ / "alias.lua");
  const std::string id = create().value("id", "");
  const Snapshot backed_up = test::snapshot_tree(script_);
  // Later: edits, a new plain file and folder, a new hidden file, a new link,
  // and a hidden file inside a new folder.
  test::write_file(script_, "f0.lua", "-- edited\n");
  test::write_file(script_, "added.lua", "-- later\n");
  test::write_file(script_, "newdir/deep/x.lua", "x");
  test::write_file(script_, ".added", "keep\n");
  test::write_file(script_, ".env", "SECRET=2\n");
  test::write_file(script_, "kept/.keep", "");
  test::write_file(script_, "kept/plain.lua", "x");
  fs::create_symlink("client", script_ / "link_to_client");

  const json restored = ok("restore_backup", {{"backupId", id}});
  EXPECT_EQ(restored.value("id", ""), id);
  Snapshot expected = backed_up;
  expected[".added"] = "file:keep\n";
  expected["kept"] = "folder";
  expected["kept/.keep"] = "file:";
  expected["link_to_client"] = "link:client";
  EXPECT_EQ(test::snapshot_tree(script_), expected);                        // .env comes from the backup: its copy wins
  EXPECT_EQ(test::snapshot_tree(resources()).size(), expected.size() + 1);  // nothing beside the script folder
}

TEST_F(BackupSafety, AStoreOverlappingTheScriptFolderIsRefused) {
  const std::string id = create().value("id", "");
  struct Case {
    const char* name;
    fs::path store;
  } cases[] = {
      {"the script folder itself", script_},
      {"inside the script folder", script_ / "backups"},
      {"around the script folder", resources()},
  };
  const std::string refusal = "Backup location overlaps the script folder: " + script_.string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_backup_path(c.store);
    test::write_file(script_, "added.lua", "-- later\n");
    const Snapshot before = test::snapshot_tree(script_);
    EXPECT_EQ(refused("create_backup", {{"scriptPath", script_.string()}, {"scriptSlug", "myscript"}, {"reason", "x"}}),
              refusal);
    EXPECT_EQ(test::snapshot_tree(script_), before);

    // A backup found in such a store is not restored.
    fs::create_directories(c.store);
    fs::copy(store() / id, c.store / id, fs::copy_options::recursive);
    const Snapshot with_backup = test::snapshot_tree(script_);
    EXPECT_EQ(refused("restore_backup", {{"backupId", id}}), refusal);
    EXPECT_EQ(test::snapshot_tree(script_), with_backup);
    fs::remove_all(c.store / id);
    std::error_code ec;
    fs::remove(script_ / "backups", ec);
  }
}

// An empty backup folder setting names no folder: every command that uses it
// takes the default store, so nothing lands in the current folder and every
// backup made is listed, restored and deleted.
TEST_F(BackupSafety, AnEmptyBackupFolderSettingMeansTheDefaultStore) {
  set_backup_path("");
  const fs::path cwd = root() / "cwd";
  fs::create_directories(cwd);
  const fs::path previous = fs::current_path();
  fs::current_path(cwd);
  const std::string made = create().value("id", "");
  const json backups = ok("list_backups", {{"scriptSlug", "myscript"}});
  const json restored = ok("restore_backup", {{"backupId", made}});
  const json deleted = ok("delete_backup", {{"backupId", made}});
  fs::current_path(previous);

  EXPECT_TRUE(fs::is_empty(cwd));
  ASSERT_EQ(backups["backups"].size(), 1u) << backups.dump();
  EXPECT_EQ(backups["backups"][0]["id"], made);
  EXPECT_EQ(backups["backups"][0]["backup_path"], (store() / made).string());
  EXPECT_EQ(restored["backup_path"], (store() / made).string()) << restored.dump();
  EXPECT_TRUE(deleted.is_null()) << deleted.dump();
  EXPECT_FALSE(fs::exists(store() / made));
}

// Owner, group and permission bits of an entry, links not followed.
struct Identity {
  uid_t owner;
  gid_t group;
  unsigned mode;
  bool operator==(const Identity&) const = default;
};

Identity identity_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_uid, st.st_gid, static_cast<unsigned>(st.st_mode & 07777)};
}

std::ostream& operator<<(std::ostream& out, const Identity& id) {
  return out << id.owner << ":" << id.group << " " << std::oct << id.mode << std::dec;
}

// Run as root, a backup and a restore put every file and folder back as it
// was, as `cp -a` copies: the game account's files stay its own, folder modes
// stay closed, and a set-user-ID file stays the game account's, never root's.
TEST_F(BackupSafety, AsRootEveryEntryKeepsItsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give files to other accounts";
  const passwd* pw = ::getpwnam("nobody");
  const uid_t game = pw != nullptr ? pw->pw_uid : 65534;
  const gid_t group = pw != nullptr ? pw->pw_gid : 65534;
  test::write_file(script_, "sub/secret.lua", "SECRET\n");
  test::write_file(script_, "sub/priv/run.sh", "#!/bin/sh\n");
  test::write_file(script_, "shared.sh", "#!/bin/sh\n");
  fs::create_symlink("shared.sh", script_ / "alias.sh");
  const struct {
    const char* path;
    Identity identity;
  } entries[] = {
      {".", {0, group, 0750}},
      {"sub", {0, group, 0750}},
      {"sub/priv", {0, 0, 0700}},
      {"sub/secret.lua", {game, group, 0600}},
      {"sub/priv/run.sh", {game, group, 04755}},
      {"shared.sh", {0, group, 02750}},
      {"f0.lua", {game, 0, 0640}},
      {"alias.sh", {game, group, 0777}},
  };
  for (const auto& e : entries) {
    const fs::path path = script_ / e.path;
    ASSERT_EQ(::lchown(path.c_str(), e.identity.owner, e.identity.group), 0) << e.path;
    if (!fs::is_symlink(path)) {
      ASSERT_EQ(::chmod(path.c_str(), e.identity.mode), 0) << e.path;
    }
  }
  const std::string id = create().value("id", "");
  // Then everything made root's and opened up.
  for (const auto& e : entries) {
    const fs::path path = script_ / e.path;
    ASSERT_EQ(::lchown(path.c_str(), 0, 0), 0);
    if (!fs::is_symlink(path)) {
      ASSERT_EQ(::chmod(path.c_str(), fs::is_directory(path) ? 0755 : 0644), 0);
    }
  }
  ok("restore_backup", {{"backupId", id}});
  for (const auto& e : entries) {
    SCOPED_TRACE(e.path);
    EXPECT_EQ(identity_of(store() / id / e.path), e.identity);
    EXPECT_EQ(identity_of(script_ / e.path), e.identity);
  }
}

// Backed up by an account that cannot keep a file's owner or group, the copy
// carries no set-ID bit: it would run as the copier, not as the original's
// owner.
TEST_F(BackupSafety, ACopyThatCannotKeepTheOwnerCarriesNoSetIdBit) {
  const struct {
    const char* path;
    unsigned mode;
    unsigned copied;
  } files[] = {
      {"setuid.sh", 04755, 0755},
      {"setgid.sh", 02755, 0755},
      {"plain.sh", 0755, 0755},
  };
  for (const auto& f : files) {
    test::write_file(script_, f.path, "#!/bin/sh\n");
    fs::permissions(script_ / f.path, fs::perms(f.mode));
  }
  if (::geteuid() == 0) {
    // The script stays root's, readable by all; the second account owns only the store.
    for (fs::path at = script_; at != root().parent_path(); at = at.parent_path()) fs::permissions(at, fs::perms(0755));
    for (const auto& entry : fs::recursive_directory_iterator(script_))
      fs::permissions(entry.path(), fs::perms::others_read, fs::perm_options::add);
  }
  fs::create_directories(store());
  test::as_ordinary_user(root() / "appdata", [&] {
    const std::string id = create().value("id", "");
    for (const auto& f : files) {
      SCOPED_TRACE(f.path);
      EXPECT_EQ(identity_of(store() / id / f.path).mode,
                ::geteuid() == identity_of(script_ / f.path).owner ? f.mode : f.copied);
    }
  });
}

// Named pipes and sockets are no data: a backup leaves them out and succeeds,
// and a restore leaves them where they are.
TEST_F(BackupSafety, PipesAndSocketsAreLeftOutAndStayInPlace) {
  const struct {
    const char* name;
    const char* path;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
  } cases[] = {
      {"a named pipe", "pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       fs::file_type::fifo},
      {"a socket in a subfolder", "client/server.sock",
       [](const fs::path& at) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ASSERT_GE(fd, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(at.native().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, at.c_str());
         ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       fs::file_type::socket},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(script_ / c.path);
    const json backup = create();
    EXPECT_EQ(backup.value("file_count", 0), 7);
    const std::string id = backup.value("id", "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(store() / id / c.path)));
    struct stat before {};
    ASSERT_EQ(::lstat((script_ / c.path).c_str(), &before), 0);

    test::write_file(script_, "f0.lua", "-- edited\n");
    ok("restore_backup", {{"backupId", id}});
    EXPECT_EQ(test::read_text(script_ / "f0.lua"), "-- f0");
    struct stat after {};
    ASSERT_EQ(::lstat((script_ / c.path).c_str(), &after), 0);
    EXPECT_EQ(fs::symlink_status(script_ / c.path).type(), c.type);
    EXPECT_EQ(after.st_ino, before.st_ino);  // the same one, not a look-alike
    fs::remove(script_ / c.path);
    ok("delete_backup", {{"backupId", id}});
  }
}

// A write that died before its rename left a temporary file: it is no file of
// the script, so a backup neither counts nor keeps it.
TEST_F(BackupSafety, ADeadWritesTemporaryFileIsLeftOut) {
  const std::string name = std::string(::kestravon::fs::kTemporaryPrefix) + "0123456789abcdef";
  test::write_file(script_ / "client", name, "half a file");
  const json backup = create();
  EXPECT_EQ(backup.value("file_count", 0), 7);
  EXPECT_FALSE(fs::exists(fs::symlink_status(store() / backup.value("id", "") / "client" / name)));
}

// A script path that is a file is no script folder: a backup of it is
// refused, and a restore never turns it into a folder.
TEST_F(BackupSafety, AFileAsTheScriptPathIsRefused) {
  const fs::path file = script_ / "f0.lua";
  EXPECT_EQ(refused("create_backup", {{"scriptPath", file.string()}, {"scriptSlug", "f0"}, {"reason", "x"}}),
            "Script directory not found: " + file.string());
  EXPECT_FALSE(fs::exists(store()) && !fs::is_empty(store()));

  const std::string id = create().value("id", "");
  fs::remove_all(script_);
  test::write_file(script_.parent_path(), script_.filename().string(), "a file now\n");
  EXPECT_EQ(refused("restore_backup", {{"backupId", id}}),
            "Original script directory no longer exists: " + script_.string());
  EXPECT_EQ(test::read_text(script_), "a file now\n");
}

// What the copier cannot read fails the backup with its path, as a second
// account meets it; nothing is listed and no backup folder stays.
TEST_F(BackupSafety, WhatCannotBeReadFailsTheBackupWithItsPath) {
  test::write_file(script_, "sub/secret.lua", "SECRET\n");
  const struct {
    const char* name;
    const char* closed;
    const char* message;
  } cases[] = {
      {"an unreadable folder", "sub", "Failed to copy sub: Permission denied"},
      {"an unreadable file", "f1.lua", "Failed to copy f1.lua: Permission denied"},
  };
  test::as_ordinary_user(root(), [&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const fs::perms was = fs::status(script_ / c.closed).permissions();
      fs::permissions(script_ / c.closed, fs::perms::none);
      EXPECT_EQ(
          refused("create_backup", {{"scriptPath", script_.string()}, {"scriptSlug", "myscript"}, {"reason", "x"}}),
          c.message);
      EXPECT_EQ(listed(), 0u);
      for (const std::string& name : entries_of(store())) EXPECT_TRUE(name.starts_with('.')) << name;
      fs::permissions(script_ / c.closed, was);
    }
  });
}

// Folders closed to writing, the script folder too, are backed up and
// restored with their modes by an account that owns them: each is closed only
// once what goes into it is in, and closed trees are still removed.
TEST_F(BackupSafety, ClosedFoldersKeepTheirModesThroughBackupAndRestore) {
  test::write_file(script_, "locked/deep/file.lua", "x\n");
  const struct {
    const char* path;
    unsigned mode;
  } folders[] = {{"locked/deep", 0500}, {"locked", 0550}, {".", 0555}};
  test::as_ordinary_user(root(), [&] {
    for (const auto& f : folders) fs::permissions(script_ / f.path, fs::perms(f.mode));
    const std::string id = create().value("id", "");
    for (const auto& f : folders) {
      SCOPED_TRACE(f.path);
      EXPECT_EQ(identity_of(store() / id / f.path).mode, f.mode);
    }
    EXPECT_EQ(test::read_text(store() / id / "locked/deep/file.lua"), "x\n");
    // Restored by the same account once it opened them up again.
    for (const auto& f : folders) fs::permissions(script_ / f.path, fs::perms(0755));
    test::write_file(script_, "locked/deep/file.lua", "edited\n");
    ok("restore_backup", {{"backupId", id}});
    for (const auto& f : folders) {
      SCOPED_TRACE(f.path);
      EXPECT_EQ(identity_of(script_ / f.path).mode, f.mode);
    }
    EXPECT_EQ(test::read_text(script_ / "locked/deep/file.lua"), "x\n");
    // Closed trees still go: the old one a restore replaces, and backups.
    const std::string again = create().value("id", "");
    ok("restore_backup", {{"backupId", again}});
    EXPECT_EQ(entries_of(resources()), std::set<std::string>{"myscript"});
    EXPECT_EQ(ok("delete_backup", {{"backupId", id}}), json(nullptr));
    EXPECT_EQ(ok("delete_backup", {{"backupId", again}}), json(nullptr));
    EXPECT_TRUE(fs::is_empty(store()));
    for (const auto& f : folders) fs::permissions(script_ / f.path, fs::perms(0755));
  });
}

// A backup killed with its copy's folders already closed, as the script's
// are, leaves a private folder that the next command of the store still
// clears, for the account that owns it.
TEST_F(BackupSafety, AKilledBackupOfClosedFoldersIsClearedToo) {
  test::write_file(script_, "locked/deep/file.lua", "x\n");
  test::as_ordinary_user(root(), [&] {
    fs::permissions(script_ / "locked/deep", fs::perms(0500));
    fs::permissions(script_ / "locked", fs::perms(0550));
    killed_in_child([&] {
      static_cast<void>(
          backup_script_folder(script_.string(), "myscript", "test", system_now, [](std::string_view stage) {
            if (stage == "copied") ::_exit(0);
          }));
    });
    EXPECT_EQ(entries_of(store()).size(), 1u);
    EXPECT_EQ(listed(), 0u);
    EXPECT_TRUE(fs::is_empty(store()));
    fs::permissions(script_ / "locked", fs::perms(0755));
    fs::permissions(script_ / "locked/deep", fs::perms(0755));
  });
}

// What a backup and a restore flush, in order: a backup's files, folders and
// metadata before the rename that lists it, the store after it is listed; a
// restore's new tree before it takes the folder's place, the folder above
// after, before the old tree goes.
TEST_F(BackupSafety, BackupsAndRestoresFlushTheNewTreeBeforeItCounts) {
  fs::create_directories(store());
  // Paths as the test reads them: "store/NAME", a private folder of the store
  // as "PRIVATE", a staging folder beside the script as "STAGING", a
  // temporary file as "TMP".
  const auto shortened = [&](const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      const std::size_t space = line.find(' ');
      std::string path = line.substr(space + 1);
      std::string shown;
      for (const auto& part : fs::path(path).lexically_relative(root())) {
        std::string name = part.string();
        if (name.starts_with(".kestravon-store-")) name = "PRIVATE";
        if (name.starts_with(".myscript.kestravon-restore-")) name = "STAGING";
        if (kestravon::fs::is_temporary_name(name)) name = "TMP";
        shown += (shown.empty() ? "" : "/") + name;
      }
      out.push_back(line.substr(0, space) + " " + shown);
    }
    return out;
  };
  const std::string store_at = "appdata/Kestravon/backups";
  const std::string built = store_at + "/PRIVATE/backup1";
  std::string id;
  {
    // The copy and its metadata are put on disk by one flush of the file
    // system before the rename that lists the backup; the store after it.
    const test::FlushTrace trace(root());
    id = create().value("id", "");
    EXPECT_EQ(shortened(trace.lines()), (std::vector<std::string>{"file-system " + built, "folder " + store_at}));
  }
  {
    // Many backups at once: still one flush of the file system, before the
    // first listing rename, and the store's folder once after the last.
    const fs::path second = resources() / "second";
    test::write_file(second, "sub/deep/a.lua", "a\n");
    const test::FlushTrace trace(root());
    const BackupBatch batch = backup_script_folders({{script_.string(), "myscript"}, {second.string(), "second"}}, "t");
    ASSERT_FALSE(batch.failure.has_value()) << batch.failure->second;
    EXPECT_EQ(shortened(trace.lines()), (std::vector<std::string>{"file-system " + built, "folder " + store_at}));
  }
  {
    test::write_file(script_, "f0.lua", "-- edited\n");
    const test::FlushTrace trace(root());
    ok("restore_backup", {{"backupId", id}});
    const std::string tree = "server/resources/STAGING/tree";
    EXPECT_EQ(shortened(trace.lines()),
              (std::vector<std::string>{"file-system " + tree, "folder " + tree, "folder " + tree + "/client",
                                        "folder server/resources"}));
  }
}

}  // namespace
}  // namespace kestravon
