// Writing a file whole: the target is old or new, never cut, whatever fails
// on the way; the new file keeps the installed one's attributes; temporary
// files of dead runs are cleared and those of live runs are not.
#include "platform/fs/whole_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/flush_trace.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

// Permission and special bits (07777) of the path itself, since lstat does not follow a final
// link. Answers 0 when lstat fails.
mode_t mode_of(const stdfs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The whole lstat record of the path itself, so for a link it describes the link, not its target.
struct stat stat_of(const stdfs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

mode_t less_umask(mode_t mode) {
  // umask can only be read by setting it, so it is set to 0 and at once put back. Example: 0666
  // under umask 022 gives 0666 & ~022 = 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mode & ~mask;
}

// The temporary files in dir, by the naming rule.
std::vector<std::string> temporaries(const stdfs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : stdfs::directory_iterator(dir)) {
    // The library's own naming rule decides what counts as temporary, so the checks follow the
    // rule rather than a fixed prefix.
    if (fs::is_temporary_name(e.path().filename().string())) out.push_back(e.path().filename().string());
  }
  return out;
}

// Runs part as the user nobody in a child process; its exit code (0 when
// part answers true), or -1 where the runner is not root or there is no such
// user.
int as_nobody(const std::function<bool()>& part) {
  const passwd* pw = ::getpwnam("nobody");
  // Changing user needs root, and without a nobody entry there is no id to change to. -1 keeps
  // this apart from the child's exit codes.
  if (::geteuid() != 0 || pw == nullptr) return -1;
  const uid_t uid = pw->pw_uid;
  const gid_t gid = pw->pw_gid;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Groups go first, because after setuid the process may no longer change them. Exit code 2
    // marks a failed switch.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    ::_exit(part() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // 3 stands for a child that did not exit normally, for example one killed by a signal, so that
  // case never reads as success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

uid_t nobody_uid() {
  const passwd* pw = ::getpwnam("nobody");
  // Without a passwd entry the fixed id still lets tests that need only an id, not a login, set
  // ownership.
  return pw != nullptr ? pw->pw_uid : 65534;
}

gid_t nobody_gid() {
  const passwd* pw = ::getpwnam("nobody");
  return pw != nullptr ? pw->pw_gid : 65534;
}

TEST(CopyFileWhole, TheTargetIsOldOrNewAndNoTemporaryFileStays) {
  // One table row: how to prepare the folder, the copy limit to export, the error expected, and
  // the checks on the folder afterwards.
  struct Case {
    const char* name;
    std::function<void(const stdfs::path& dir)> prepare;  // source is "from" (mode 0640), target "to"
    std::optional<std::string> limit;                     // KESTRAVON_TEST_COPY_LIMIT
    std::errc error;                                      // errc{} for success
    std::function<void(const stdfs::path& dir)> check;
  };
  // 70000 bytes, so the limits 1000, 69999 and 70000 cut the copy early, at its last byte, or not
  // at all.
  const std::string new_text(70'000, 'n');
  // Installs an old target with mode 0600. The hard link witness shares its inode, so content
  // written into the old file in place would show through witness.
  const auto file_at_target = [](const stdfs::path& dir) {
    test::write_file(dir, "to", "old");
    stdfs::permissions(dir / "to", stdfs::perms::owner_read | stdfs::perms::owner_write);
    stdfs::create_hard_link(dir / "to", dir / "witness");
  };
  const std::vector<Case> cases = {
      {"over a file: it keeps the installed file's mode", file_at_target, std::nullopt, std::errc{},
       [&](const stdfs::path& dir) {
         EXPECT_EQ(test::read_text(dir / "to"), new_text);
         // 0600 comes from the installed file, not from the source's 0640.
         EXPECT_EQ(mode_of(dir / "to"), 0600u);
         EXPECT_EQ(test::read_text(dir / "witness"), "old") << "written into the old file";
       }},
      {"a new file: the source's mode less the umask", nullptr, std::nullopt, std::errc{},
       [&](const stdfs::path& dir) {
         EXPECT_EQ(test::read_text(dir / "to"), new_text);
         // With nothing installed, the source's 0640 is masked by the umask as a plain create
         // would be.
         EXPECT_EQ(mode_of(dir / "to"), less_umask(0640));
       }},
      {"over a link: the link goes, its target stays",
       [](const stdfs::path& dir) {
         test::write_file(dir, "elsewhere", "elsewhere");
         stdfs::permissions(dir / "elsewhere", stdfs::perms::owner_all);
         // The link's target has mode 0700, so the copy's mode shows whether it took attributes
         // through the link.
         stdfs::create_symlink(dir / "elsewhere", dir / "to");
       },
       std::nullopt, std::errc{},
       [&](const stdfs::path& dir) {
         // The new file replaces the link itself, so no link remains, and the file it pointed to
         // keeps its content.
         EXPECT_FALSE(stdfs::is_symlink(dir / "to"));
         EXPECT_EQ(test::read_text(dir / "to"), new_text);
         EXPECT_EQ(mode_of(dir / "to"), less_umask(0640)) << "a new file, not the link's target's";
         EXPECT_EQ(test::read_text(dir / "elsewhere"), "elsewhere");
       }},
      {"cut part way", file_at_target, "1000", std::errc::file_too_large,
       [](const stdfs::path& dir) {
         // The copy stopped after 1000 of 70000 bytes with file_too_large, yet the target keeps
         // both its old content and its mode.
         EXPECT_EQ(test::read_text(dir / "to"), "old");
         EXPECT_EQ(mode_of(dir / "to"), 0600u);
       }},
      {"cut at the very end", file_at_target, "69999", std::errc::file_too_large,
       [](const stdfs::path& dir) { EXPECT_EQ(test::read_text(dir / "to"), "old"); }},
      {"a limit the copy stays within", file_at_target, "70000", std::errc{},
       [&](const stdfs::path& dir) { EXPECT_EQ(test::read_text(dir / "to"), new_text); }},
      {"a folder at the target", [](const stdfs::path& dir) { test::write_file(dir, "to/inside", "kept"); },
       std::nullopt, std::errc::is_a_directory,
       [](const stdfs::path& dir) { EXPECT_EQ(test::read_text(dir / "to" / "inside"), "kept"); }},
      {"a source that is a link",
       [](const stdfs::path& dir) {
         // from becomes a symbolic link to real. The case expects too_many_symbolic_link_levels
         // rather than a copy of real.
         stdfs::rename(dir / "from", dir / "real");
         stdfs::create_symlink(dir / "real", dir / "from");
         test::write_file(dir, "to", "old");
       },
       std::nullopt, std::errc::too_many_symbolic_link_levels,
       [](const stdfs::path& dir) { EXPECT_EQ(test::read_text(dir / "to"), "old"); }},
      {"a source that is a named pipe",
       [](const stdfs::path& dir) {
         // A named pipe in place of the source must be refused as invalid_argument, leaving the
         // target old.
         stdfs::remove(dir / "from");
         ASSERT_EQ(::mkfifo((dir / "from").c_str(), 0600), 0);
         test::write_file(dir, "to", "old");
       },
       std::nullopt, std::errc::invalid_argument,
       [](const stdfs::path& dir) { EXPECT_EQ(test::read_text(dir / "to"), "old"); }},
  };
  // Each case gets a fresh folder and source (70000 bytes of n, mode 0640) before prepare runs, so
  // prepare may rename or remove the source.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchDir dir;
    test::write_file(dir.path(), "from", new_text);
    stdfs::permissions(dir.path() / "from",
                       stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
    if (c.prepare) c.prepare(dir.path());
    // The limit is set per case, with nullopt for the cases that copy without one.
    test::ScopedEnv env;
    env.set("KESTRAVON_TEST_COPY_LIMIT", c.limit);

    const auto copied = fs::copy_file_whole(dir.path() / "from", dir.path() / "to");
    if (c.error == std::errc{}) {
      ASSERT_TRUE(copied.has_value()) << copied.error().message();
      // A successful copy answers the number of bytes copied.
      EXPECT_EQ(*copied, new_text.size());
    } else {
      ASSERT_FALSE(copied.has_value());
      EXPECT_EQ(copied.error(), c.error) << copied.error().message();
    }
    c.check(dir.path());
    // Every case, success or failure, must leave no temporary file behind.
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
  }
}

TEST(CopyFileWhole, ATargetWithTheLongestNameStillGetsItsTemporaryFile) {
  test::ScratchDir dir;
  // A 255-byte name is the longest most file systems allow, so a temporary name made by adding a
  // prefix to it would not fit. The copy must still succeed.
  const std::string name(255, 'x');
  test::write_file(dir.path(), "from", "new");
  test::write_file(dir.path(), name, "old");
  const auto copied = fs::copy_file_whole(dir.path() / "from", dir.path() / name);
  ASSERT_TRUE(copied.has_value()) << copied.error().message();
  EXPECT_EQ(test::read_text(dir.path() / name), "new");
}

// The access ACL "user::rw- user:ID:r-- group::r-- mask::r-- other::---" in
// the kernel's form.
std::string access_acl(std::uint32_t id) {
  std::string out;
  // Values are written low byte first.
  const auto put16 = [&](std::uint16_t v) { out += static_cast<char>(v & 0xff), out += static_cast<char>(v >> 8); };
  const auto put32 = [&](std::uint32_t v) { put16(v & 0xffff), put16(static_cast<std::uint16_t>(v >> 16)); };
  put32(2);
  // Each entry is 8 bytes: tag and permissions as 16-bit values, then the 32-bit id.
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t who) {
    put16(tag), put16(perm), put32(who);
  };
  entry(0x01, 6, 0xffffffff);  // owner
  entry(0x02, 4, id);          // a named user
  entry(0x04, 4, 0xffffffff);  // owning group
  entry(0x10, 4, 0xffffffff);  // mask
  entry(0x20, 0, 0xffffffff);  // others
  return out;
}

std::optional<std::string> attribute(const stdfs::path& path, const char* name) {
  char buffer[512];
  // lgetxattr reads the attribute of the path itself. A missing attribute, or one over 512 bytes,
  // makes it fail and gives nullopt.
  const ssize_t n = ::lgetxattr(path.c_str(), name, buffer, sizeof buffer);
  if (n < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

TEST(WriteFileWhole, TheNewFileKeepsTheInstalledFilesModeAttributesAndACL) {
  // The modes include 0444, which the owner cannot write, and 0755, with execute bits. Each must
  // come through unchanged.
  for (const mode_t mode : {0600u, 0640u, 0755u, 0444u}) {
    SCOPED_TRACE(mode);
    test::ScratchDir dir;
    const stdfs::path file = dir.path() / "secret.lua";
    test::write_file(dir.path(), "secret.lua", "old");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    // user attributes are not supported on every file system, so that check runs only where
    // setting one worked.
    const bool has_user_attr = ::lsetxattr(file.c_str(), "user.origin", "shop", 4, 0) == 0;
    EXPECT_FALSE(fs::write_file_whole(file, "new"));
    EXPECT_EQ(test::read_text(file), "new");
    EXPECT_EQ(mode_of(file), mode);
    if (has_user_attr) {
      EXPECT_EQ(attribute(file, "user.origin"), "shop");
    }
  }

  test::ScratchDir dir;
  const stdfs::path file = dir.path() / "config.lua";
  test::write_file(dir.path(), "config.lua", "old");
  // Grants read to the nobody account's id. It only has to be an id, not a working login.
  const std::string acl = access_acl(nobody_uid());
  if (::lsetxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs on this file system";
  EXPECT_FALSE(fs::write_file_whole(file, "new"));
  EXPECT_EQ(attribute(file, "system.posix_acl_access"), acl);
  // The ACL keeps group bits equal to its mask's r--, so with owner rw- and others --- the mode
  // must read 0640.
  EXPECT_EQ(mode_of(file), 0640u);
}

TEST(WriteFileWhole, OwnerAndGroupAreKeptWhereTheRunnerMaySetThemAndSetIdBitsOnlyWithThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own files as another user";
  const uid_t nobody = nobody_uid();
  struct Case {
    const char* name;
    uid_t owner;  // of the installed file
    mode_t mode;  // of the installed file
    // Whether the write runs as nobody in a child process instead of as root.
    bool by_nobody;
    uid_t owner_after;
    mode_t mode_after;
  };
  // The third row shows the rule. nobody cannot make root the new file's owner, so the file stays
  // nobody's and loses both set-ID bits: 06755 becomes 0755.
  const std::vector<Case> cases = {
      {"root keeps another account's file its own", nobody, 0640, false, nobody, 0640},
      {"root keeps a set-user-ID file's owner and bit", nobody, 04755, false, nobody, 04755},
      {"another account cannot keep root as owner: no set-ID bit", 0, 06755, true, nobody, 0755},
      {"another account replaces its own set-user-ID file", nobody, 04750, true, nobody, 04750},
      {"root keeps a set-group-ID file's group and bit", nobody, 02755, false, nobody, 02755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case, handed to nobody with mode 0755, so nobody may create the temporary
    // file there and rename it over run.sh.
    test::ScratchDir dir;
    ::chown(dir.path().c_str(), nobody, static_cast<gid_t>(-1));
    ::chmod(dir.path().c_str(), 0755);
    const stdfs::path file = dir.path() / "run.sh";
    test::write_file(dir.path(), "run.sh", "old");
    // A root-owned file gets group 0, any other nobody's group. The resulting group is read back
    // below rather than assumed.
    ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner == 0 ? 0 : nobody_gid()), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    const gid_t group = stat_of(file).st_gid;
    if (c.by_nobody) {
      // as_nobody answers 0 only when the child switched user and the write answered no error.
      EXPECT_EQ(as_nobody([&] { return !fs::write_file_whole(file, "new"); }), 0);
    } else {
      EXPECT_FALSE(fs::write_file_whole(file, "new"));
    }
    EXPECT_EQ(test::read_text(file), "new");
    const struct stat st = stat_of(file);
    EXPECT_EQ(st.st_uid, c.owner_after);
    // Only root's writes must keep the old group.
    if (!c.by_nobody) {
      EXPECT_EQ(st.st_gid, group);
    }
    EXPECT_EQ(st.st_mode & 07777, c.mode_after);
  }
}

TEST(WriteFileWhole, AFileCapabilityIsNeverCarriedOntoNewContent) {
  // Revision 2, permitted: CAP_NET_BIND_SERVICE.
  std::string caps(20, '\0');
  caps[3] = 0x02;
  caps[5] = 0x04;
  // Replaces server.bin either by writing it or by moving a new file over it from work, so both
  // paths must drop the capability.
  const auto replace = [](const stdfs::path& dir, bool move) {
    if (!move) return fs::write_file_whole(dir / "server.bin", "new");
    test::write_file(dir, "work/server.bin", "new");
    return fs::move_file_whole(dir / "work/server.bin", dir / "server.bin");
  };
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "moved" : "written");
    test::ScratchDir dir;
    const stdfs::path file = dir.path() / "server.bin";
    test::write_file(dir.path(), "server.bin", "old");
    ::chmod(file.c_str(), 0755);
    if (::lsetxattr(file.c_str(), "security.capability", caps.data(), caps.size(), 0) != 0)
      GTEST_SKIP() << "no file capabilities here";
    EXPECT_FALSE(replace(dir.path(), move));
    EXPECT_EQ(test::read_text(file), "new");
    // The capability must not survive even though mode 0755 does, so no privilege passes to
    // content it was never set for.
    EXPECT_EQ(attribute(file, "security.capability"), std::nullopt);
    EXPECT_EQ(mode_of(file), 0755u);
  }
}

TEST(WriteFileWhole, ANewFileOfRootsBelongsToTheFolderOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  test::ScratchDir dir;
  const uid_t nobody = nobody_uid();
  // The folder's owner and group are set to ids other than root's.
  ASSERT_EQ(::chown(dir.path().c_str(), nobody, 12345), 0);
  EXPECT_FALSE(fs::write_file_whole(dir.path() / "new.lua", "x"));
  // A file root creates takes the folder's owner and group, and its mode is the plain create mode
  // 0666 less the umask.
  EXPECT_EQ(stat_of(dir.path() / "new.lua").st_uid, nobody);
  EXPECT_EQ(stat_of(dir.path() / "new.lua").st_gid, 12345u);
  EXPECT_EQ(mode_of(dir.path() / "new.lua"), less_umask(0666));
}

TEST(WriteFileWhole, AFolderThatRefusesNewFilesFailsBeforeTheFileIsTouched) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  test::ScratchDir dir;
  const stdfs::path file = dir.path() / "settings.lua";
  test::write_file(dir.path(), "settings.lua", "owner's edits");
  ::chmod(dir.path().c_str(), 0755);
  ::chown(file.c_str(), nobody_uid(), static_cast<gid_t>(-1));  // writable by nobody, the folder is not
  // nobody may write the file but not add a temporary file to the folder, so the write must answer
  // permission_denied and leave the owner's edits in place.
  EXPECT_EQ(as_nobody([&] { return fs::write_file_whole(file, "new") == std::errc::permission_denied; }), 0);
  EXPECT_EQ(test::read_text(file), "owner's edits");
}

TEST(WriteFileWhole, TheFileIsFlushedBeforeItsRenameAndTheFolderAfterOrOnceForABatch) {
  test::ScratchDir dir;
  stdfs::create_directories(dir.path() / "a");
  // Records the flushes under dir as file or folder lines, in order.
  const test::FlushTrace trace(dir.path());
  EXPECT_FALSE(fs::write_file_whole(dir.path() / "a" / "one", "1"));
  std::vector<std::string> lines = trace.lines();
  ASSERT_EQ(lines.size(), 2u);
  // The temporary file, named with the prefix in the target's folder, is flushed first and the
  // folder after. The data is on disk before any name points to it.
  EXPECT_TRUE(lines[0].starts_with("file " + (dir.path() / "a" / ".kestravon-tmp-").string())) << lines[0];
  EXPECT_EQ(lines[1], "folder " + (dir.path() / "a").string());

  trace.clear();
  fs::WriteBatch batch;
  for (const char* name : {"one", "two", "three"}) EXPECT_FALSE(batch.write(dir.path() / "a" / name, name));
  // A batch flushes each file as it goes, but leaves the folder for finish, which flushes a folder
  // shared by three writes once.
  EXPECT_EQ(trace.lines().size(), 3u) << "no folder flushed yet";
  EXPECT_FALSE(batch.finish());
  lines = trace.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "folder " + (dir.path() / "a").string());
}

TEST(MoveFileWhole, TheMovedFileTakesTheInstalledFilesModeIsFlushedAndRenamed) {
  test::ScratchDir dir;
  test::write_file(dir.path(), "work/client.lua", "new");
  test::write_file(dir.path(), "script/client.lua", "old");
  ::chmod((dir.path() / "script/client.lua").c_str(), 0600);
  // The installed file was set to 0600 just above, so the moved file's mode can be checked against
  // it.
  const test::FlushTrace trace(dir.path());
  EXPECT_FALSE(fs::move_file_whole(dir.path() / "work/client.lua", dir.path() / "script/client.lua"));
  EXPECT_EQ(test::read_text(dir.path() / "script/client.lua"), "new");
  EXPECT_EQ(mode_of(dir.path() / "script/client.lua"), 0600u);
  EXPECT_FALSE(stdfs::exists(dir.path() / "work/client.lua"));
  // The moved file is flushed under its old name, and only the destination folder is flushed
  // afterwards.
  EXPECT_EQ(trace.lines(), (std::vector<std::string>{"file " + (dir.path() / "work/client.lua").string(),
                                                     "folder " + (dir.path() / "script").string()}));
  // A missing source answers no_such_file_or_directory.
  EXPECT_EQ(fs::move_file_whole(dir.path() / "work/gone.lua", dir.path() / "script/gone.lua"),
            std::errc::no_such_file_or_directory);
}

// A temporary file left in dir: its name, with bytes unless empty, locked
// through lock when given (a live writer).
std::string leave_temporary(const stdfs::path& dir, const std::string& suffix, bool empty = false,
                            int* lock = nullptr) {
  // The name follows the rule: the library's prefix, then the suffix.
  const std::string name = std::string(fs::kTemporaryPrefix) + suffix;
  test::write_file(dir, name, empty ? "" : "half-written");
  // An exclusive flock on an open descriptor marks a live writer. The lock lasts until the caller
  // closes that descriptor.
  if (lock != nullptr) {
    *lock = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
    ::flock(*lock, LOCK_EX);
  }
  return name;
}

TEST(ClearDeadTemporaries, RemovesOnlyDeadRunsFilesOfTheRule) {
  test::ScratchDir dir;
  test::write_file(dir.path(), "outside/keep.lua", "keep");
  int live_lock = -1;
  const std::string dead = leave_temporary(dir.path(), "0123456789abcdef");
  const std::string live = leave_temporary(dir.path(), "fedcba9876543210", false, &live_lock);
  // The naming and locking order of each empty file decides its fate; see the checks after
  // clearing.
  const std::string empty_dead = leave_temporary(dir.path(), "00000000000000ee", true);
  const std::string empty_unlocked = leave_temporary(dir.path(), "00000000000000ef~", true);
  // A live writer's file before its first byte.
  auto live_empty = fs::begin_file_whole(dir.path() / "new.lua", 0666);
  ASSERT_TRUE(live_empty);
  const std::string link = std::string(fs::kTemporaryPrefix) + "link";
  // A link and a folder bearing the prefix must both survive, and the link's target outside is
  // never touched.
  stdfs::create_symlink(dir.path() / "outside" / "keep.lua", dir.path() / link);
  const std::string folder = std::string(fs::kTemporaryPrefix) + "folder";
  test::write_file(dir.path(), folder + "/inside", "x");
  // A name outside the rule is never touched, however much it looks like a temporary file.
  test::write_file(dir.path(), ".settings.lua.kestravon-new.1-2.tmp", "not of the rule");

  fs::clear_dead_temporaries(dir.path());
  EXPECT_FALSE(stdfs::exists(dir.path() / dead));
  EXPECT_TRUE(stdfs::exists(dir.path() / live)) << "its writer holds the lock";
  EXPECT_FALSE(stdfs::exists(dir.path() / empty_dead)) << "locked before named: empty, its writer is gone all the same";
  EXPECT_TRUE(stdfs::exists(dir.path() / empty_unlocked))
      << "named before locked: its writer may not have locked it yet";
  EXPECT_EQ(temporaries(dir.path()).size(), 5u) << "the two live writers', the unlocked one, the link, the folder";
  EXPECT_TRUE(stdfs::is_symlink(dir.path() / link));
  EXPECT_EQ(test::read_text(dir.path() / "outside" / "keep.lua"), "keep");
  EXPECT_TRUE(stdfs::exists(dir.path() / folder / "inside"));
  EXPECT_TRUE(stdfs::exists(dir.path() / ".settings.lua.kestravon-new.1-2.tmp"));
  ::close(live_lock);
  // With the lock closed, the same file now reads as a dead run's and goes.
  fs::clear_dead_temporaries(dir.path());
  EXPECT_FALSE(stdfs::exists(dir.path() / live)) << "its writer is gone";
}

TEST(ClearDeadTemporaries, AnotherAccountsFileIsLeftUnlessTheRunnerIsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  test::ScratchDir dir;
  ::chown(dir.path().c_str(), nobody_uid(), static_cast<gid_t>(-1));
  // The folder was given to nobody, so nobody may remove entries in it. Whose files are removed is
  // the clearing's own choice.
  const std::string roots = leave_temporary(dir.path(), "aaaaaaaaaaaaaaaa");
  const std::string theirs = leave_temporary(dir.path(), "bbbbbbbbbbbbbbbb");
  ::chown((dir.path() / theirs).c_str(), nobody_uid(), static_cast<gid_t>(-1));
  // Run as nobody, clearing removes only nobody's dead file. Run as root afterwards, it removes
  // root's too.
  EXPECT_EQ(as_nobody([&] {
              fs::clear_dead_temporaries(dir.path());
              return true;
            }),
            0);
  EXPECT_TRUE(stdfs::exists(dir.path() / roots)) << "root's file is not nobody's to remove";
  EXPECT_FALSE(stdfs::exists(dir.path() / theirs));
  fs::clear_dead_temporaries(dir.path());
  EXPECT_FALSE(stdfs::exists(dir.path() / roots));
}

TEST(WriteFileWhole, AWriteClearsItsFolderOfDeadTemporariesOncePerBatch) {
  test::ScratchDir dir;
  const std::string dead = leave_temporary(dir.path(), "0123456789abcdef");
  // A single write first clears dead temporaries from its folder.
  EXPECT_FALSE(fs::write_file_whole(dir.path() / "a.lua", "a"));
  EXPECT_FALSE(stdfs::exists(dir.path() / dead));

  fs::WriteBatch batch;
  EXPECT_FALSE(batch.write(dir.path() / "a.lua", "a"));
  // A dead temporary left between two batch writes to the same folder survives, because the batch
  // clears each folder only once.
  const std::string later = leave_temporary(dir.path(), "1123456789abcdef");
  EXPECT_FALSE(batch.write(dir.path() / "b.lua", "b"));
  EXPECT_TRUE(stdfs::exists(dir.path() / later)) << "the batch cleared this folder already";
  EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{later});
}

// A batch keeps the files its moves and copies replaced until it finishes:
// the old content stays whole meanwhile, and nothing is held after.
TEST(ReplacedFiles, TheReplacedFileIsHeldUntilTheBatchFinishes) {
  test::ScratchDir dir;
  // Counts this process's open descriptors. The iterator's own descriptor is counted on every
  // call, so counts are compared only with each other.
  const auto count_open = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  const std::size_t before = count_open();
  {
    fs::WriteBatch batch;
    test::write_file(dir.path(), "moved.lua", "old moved");
    test::write_file(dir.path(), "copied.lua", "old copied");
    test::write_file(dir.path(), "new/source.lua", "new moved");
    test::write_file(dir.path(), "new/copy.lua", "new copied");
    EXPECT_FALSE(batch.move(dir.path() / "new/source.lua", dir.path() / "moved.lua"));
    // copy's result is true on success, while move answers an error code that is false on success.
    EXPECT_TRUE(batch.copy(dir.path() / "new/copy.lua", dir.path() / "copied.lua"));
    // A new file replaces nothing.
    EXPECT_TRUE(batch.copy(dir.path() / "new/copy.lua", dir.path() / "fresh.lua"));
    EXPECT_EQ(test::read_text(dir.path() / "moved.lua"), "new moved");
    EXPECT_EQ(test::read_text(dir.path() / "copied.lua"), "new copied");
    // The two held are the files replaced, gone from their folder.
    std::vector<std::string> held;
    // A descriptor whose file was unlinked reads back through /proc with " (deleted)" added, which
    // picks out the replaced files still held.
    for (const auto& entry : stdfs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string target = stdfs::read_symlink(entry.path(), ec).string();
      if (target.ends_with(" (deleted)")) held.push_back(stdfs::path(target).filename().string());
    }
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, (std::vector<std::string>{"copied.lua (deleted)", "moved.lua (deleted)"}));
    // Exactly two more descriptors are open, since fresh.lua replaced nothing and so holds
    // nothing.
    EXPECT_EQ(count_open(), before + 2);
    // finish releases the held files, bringing the count back to where it started.
    EXPECT_FALSE(batch.finish());
    EXPECT_EQ(count_open(), before);
  }
  EXPECT_EQ(count_open(), before);
}

}  // namespace
}  // namespace kestravon
