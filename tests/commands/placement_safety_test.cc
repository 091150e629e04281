// An installed file is old or new, never cut, and the work folders belong to
// one run of one user, through the command handler: a placement copy that
// fails part way (a work folder on another file system, a path placed twice)
// leaves the installed file whole and no temporary file; a killed run's work
// folder is removed by the next run while a live run's stays; another user's
// runs never stand in the way.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "support/file_tree.h"
#include "support/other_volume.h"
#include "support/zip_writer.h"
#include "zip_ops/work_folder.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The byte at which the copies of the failing cases stop.
constexpr const char* kCutAt = "100000";

std::string pattern(char c, std::size_t size) {
  std::string out(size, c);
  for (std::size_t i = 0; i < size; i += 97) out[i] = '\n';
  return out;
}

const std::string kOld = pattern('o', 150'000);
const std::string kNew = pattern('n', 300'000);

// Hidden files anywhere below folder but the fixture's own: a write's
// temporary files, named by its rule or any other.
std::vector<std::string> temporary_files(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".")) out.push_back(name);
  }
  return out;
}

// The work folders in cache, by name, sorted.
std::vector<std::string> work_folders(const fs::path& cache) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(cache, ec)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(kWorkFolderPrefix)) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class PlacementSafety : public test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    test::write_file(script(), "fxmanifest.lua", "version '1.0.0'\n");
    test::write_file(script(), "client.lua", kOld);
    // A second name for the installed file: a copy written into the file
    // itself shows there, a file renamed over it does not.
    fs::create_hard_link(script() / "client.lua", witness());
  }

  fs::path script() const { return resources() / "[shop]" / "myres"; }
  fs::path witness() const { return root() / "witness"; }
  fs::path zip() const { return root() / "update.zip"; }
  fs::path cache() const { return root() / "cache"; }

  void write_archive(int client_copies) const {
    test::ZipWriter writer;
    writer.add_file("myres/fxmanifest.lua", "version '1.1.0'\n");
    for (int i = 0; i < client_copies; ++i) writer.add_file("myres/client.lua", kNew);
    writer.write(zip());
  }

  json alien_args(const std::vector<std::string>& selected) const {
    return {{"serverPath", server().string()},
            {"zipPath", zip().string()},
            {"selectedFiles", selected},
            {"mergedConfigs", json::object()},
            {"resourceFolders", {"myres"}}};
  }

  // A fresh script with a marked config.lua and its conflict file, and an
  // archive that updates client.lua and config.lua.
  void lay_out_config_script() const {
    fs::remove_all(script());
    test::write_file(script(), "fxmanifest.lua", "version '1.0.0'\n");
    test::write_file(script(), "client.lua", kOld);
    test::write_file(script(), "config.lua", "Config = {} -- custom\n");
    test::write_file(script(), "config.lua.kestravon-new", "Config = { new = true }\n");
    test::ZipWriter writer;
    writer.add_file("myres/fxmanifest.lua", "version '1.1.0'\n");
    writer.add_file("myres/client.lua", kNew);
    writer.add_file("myres/config.lua", "Config = { new = true }\n");
    writer.write(zip());
  }

  // apply_update of config.lua alone, which the marks turn into a conflict copy.
  json config_update_args() const {
    const json manifest = test::update_manifest("myres", "1.1.0", json::array({"config.lua"}), false);
    return {{"serverPath", server().string()}, {"zipPath", zip().string()}, {"manifest", manifest}};
  }

  json merged_write_args(const std::string& text) const {
    return {{"serverPath", server().string()},
            {"scriptSlug", "myres"},
            {"filePath", "config.lua"},
            {"mergedContent", text}};
  }

  json resolve_args(const std::string& action, const std::string& text = {}) const {
    json args = {{"originalPath", (script() / "config.lua").string()},
                 {"newPath", (script() / "config.lua.kestravon-new").string()},
                 {"action", action}};
    if (!text.empty()) args["mergedContent"] = text;
    return args;
  }

  json update_args() const {
    const json manifest = test::update_manifest("myres", "1.1.0", json::array({"client.lua"}), false);
    return {{"serverPath", server().string()}, {"zipPath", zip().string()}, {"manifest", manifest}};
  }

  // What a reply says of client.lua: alien_apply's counts and errors, or
  // apply_update's actions for it in order ("Status: detail").
  static std::vector<std::string> outcome(const std::string& command, const json& reply) {
    std::vector<std::string> out;
    if (command == "alien_apply") {
      out.push_back("applied " + reply["applied"].dump() + ", failed " + reply["failed"].dump());
      for (const json& error : reply["errors"]) out.push_back(error.get<std::string>());
      return out;
    }
    for (const json& action : reply["actions"]) {
      if (action["path"] == "client.lua")
        out.push_back(action["status"].get<std::string>() + ": " + action["detail"].get<std::string>());
    }
    return out;
  }
};

TEST_F(PlacementSafety, ACopyThatFailsPartWayLeavesTheInstalledFileWhole) {
  const test::OtherVolumeDir other(root());
  struct Case {
    const char* name;
    bool other_volume;                  // the work folder lies on another file system
    int copies;                         // members named myres/client.lua in the archive
    bool cut;                           // copies stop at kCutAt
    std::string command;                // "alien_apply" or "apply_update"
    std::vector<std::string> selected;  // alien_apply's choice
    const std::string& installed;       // client.lua afterwards
    std::vector<std::string> outcome;
  };
  const std::string failed = "Failed: Failed to copy file: File too large";
  const std::string refused = "client.lua: File too large";
  const std::vector<std::string> one = {"client.lua"}, twice = {"client.lua", "client.lua"};
  const std::vector<Case> cases = {
      {"other volume, cut", true, 1, true, "alien_apply", one, kOld, {"applied 0, failed 1", refused}},
      {"other volume, cut", true, 1, true, "apply_update", {}, kOld, {failed}},
      {"other volume, whole", true, 1, false, "alien_apply", one, kNew, {"applied 1, failed 0"}},
      {"other volume, whole", true, 1, false, "apply_update", {}, kNew, {"Applied: File updated"}},
      // The first placement copies (the file is read again), the last moves.
      {"path chosen twice, cut", false, 1, true, "alien_apply", twice, kNew, {"applied 1, failed 1", refused}},
      {"listed twice, cut", false, 2, true, "apply_update", {}, kNew, {failed, "Applied: File updated"}},
      {"listed twice, other volume, cut", true, 2, true, "apply_update", {}, kOld, {failed, failed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " — " + c.command);
    if (c.other_volume && other.path().empty()) {
      std::cout << "[  SKIPPED ] " << c.name << ": no second file system here\n";
      continue;
    }
    test::write_file(script(), "client.lua", kOld);
    fs::remove(witness());
    fs::create_hard_link(script() / "client.lua", witness());
    write_archive(c.copies);
    const fs::path work_parent = c.other_volume ? other.path() / "cache" : cache();
    test::ScopedEnv env;
    env.set("XDG_CACHE_HOME", work_parent.string());
    env.set("KESTRAVON_TEST_COPY_LIMIT", c.cut ? std::optional<std::string>(kCutAt) : std::nullopt);

    const json reply = ok(c.command, c.command == "alien_apply" ? alien_args(c.selected) : update_args());
    EXPECT_EQ(outcome(c.command, reply), c.outcome) << reply.dump().substr(0, 400);
    EXPECT_TRUE(test::read_text(script() / "client.lua") == c.installed) << "client.lua is cut or wrong";
    EXPECT_TRUE(test::read_text(witness()) == kOld) << "the old file was written into";
    EXPECT_EQ(temporary_files(script()), std::vector<std::string>{});
    EXPECT_EQ(work_folders(work_parent), std::vector<std::string>{});
  }
}

// Runs command in a child process that dies as a kill would at the write
// seam named ("before-rename NAME"); true when it died there.
bool killed_at(const std::string& seam, const std::string& command, const json& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("KESTRAVON_TEST_KILL_AT", seam.c_str(), 1);
    static_cast<void>(invoke_handler(command, Payload(args)));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST_F(PlacementSafety, AKilledWriteLeavesOnlyATemporaryFileThatNoScanCountsAndTheNextWriteRemoves) {
  const test::OtherVolumeDir other(root());
  const fs::path config = script() / "config.lua";
  const fs::path conflict = script() / "config.lua.kestravon-new";
  struct Case {
    const char* name;
    bool other_volume;  // the work folder lies on another file system, so files are copied
    std::string command;
    std::function<json()> args;
    fs::path written;  // the file the killed run was writing
  };
  const std::vector<Case> cases = {
      {"placement across file systems", true, "apply_update", [&] { return update_args(); }, script() / "client.lua"},
      {"foreign placement across file systems", true, "alien_apply", [&] { return alien_args({"client.lua"}); },
       script() / "client.lua"},
      {"conflict copy across file systems", true, "apply_update", [&] { return config_update_args(); }, conflict},
      {"conflict resolution", false, "resolve_conflict", [&] { return resolve_args("accept_new"); }, config},
      {"merged write", false, "write_merged_config",
       [&] { return merged_write_args("Config = {} -- custom, merged\n"); }, config},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.other_volume && other.path().empty()) {
      std::cout << "[  SKIPPED ] " << c.name << ": no second file system here\n";
      continue;
    }
    test::ScopedEnv env;
    env.set("XDG_CACHE_HOME", ((c.other_volume ? other.path() : root()) / "cache").string());
    fs::remove(witness());
    lay_out_config_script();
    const json scan_args = {{"serverPath", server().string()}};
    const std::string before = test::read_text(c.written);

    ASSERT_TRUE(killed_at("before-rename " + c.written.filename().string(), c.command, c.args()));
    EXPECT_EQ(test::read_text(c.written), before) << "the file being written is old until renamed";
    const std::vector<std::string> left = temporary_files(script());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".kestravon-tmp-")) << left[0];
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(script())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(ok("scan_resources", scan_args)["scripts"][0]["file_count"], files - 1)
        << "the temporary file is no file of the script";
    const json conflicts = ok("scan_conflicts", scan_args);
    EXPECT_EQ(conflicts["total"], 1) << "nor a conflict file: " << conflicts.dump().substr(0, 400);
    // What the dead run left: the lock was the writer's and went with it.
    EXPECT_FALSE(fs::is_empty(script() / left[0]));

    const std::optional<Reply> again = invoke_handler(c.command, Payload(c.args()));
    ASSERT_TRUE(again && again->resolved) << (again ? again->body.substr(0, 400) : "not handled");
    EXPECT_EQ(temporary_files(script()), std::vector<std::string>{}) << "the next write cleared it";
  }
}

// A child process that makes a work folder and then either is killed or
// holds it until told to finish.
class WorkFolderRun {
 public:
  // Starts the run with the environment as it is now; returns once the folder exists.
  WorkFolderRun() {
    int ready[2], finish[2];
    if (::pipe(ready) != 0 || ::pipe(finish) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(finish[1]);
      {
        auto work = make_work_folder("alien_apply");
        if (!work) ::_exit(1);
        test::write_file(work->path(), "client.lua", "left by a run\n");
        const std::string folder = work->path().parent_path().string();
        if (::write(ready[1], folder.data(), folder.size()) < 0) ::_exit(1);
        ::close(ready[1]);
        // Later children hold copies of this pipe's write end too, so the
        // parent writes a byte rather than closing it.
        char byte = 0;
        static_cast<void>(::read(finish[0], &byte, 1));
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(finish[0]);
    finish_ = finish[1];
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(ready[0], buffer, sizeof buffer)) > 0) folder_.append(buffer, static_cast<std::size_t>(n));
    ::close(ready[0]);
  }
  ~WorkFolderRun() { finish(); }
  WorkFolderRun(const WorkFolderRun&) = delete;
  WorkFolderRun& operator=(const WorkFolderRun&) = delete;

  [[nodiscard]] fs::path folder() const { return folder_; }

  // Ends the run as a kill would: no clean-up of its own.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // Lets the run end normally, removing its folder.
  void finish() {
    if (pid_ > 0) {
      static_cast<void>(::write(finish_, "x", 1));
      ::waitpid(pid_, nullptr, 0);
    }
    if (finish_ >= 0) ::close(finish_);
    finish_ = -1;
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int finish_ = -1;
  std::string folder_;
};

TEST_F(PlacementSafety, TheNextRunRemovesAKilledRunsFolderButNotALiveOne) {
  for (const std::string command : {"alien_apply", "apply_update"}) {
    SCOPED_TRACE(command);
    write_archive(1);
    const fs::path outside = root() / "outside";
    test::write_file(outside, "keep.lua", "keep\n");
    test::ScopedEnv env;

    WorkFolderRun killed;
    WorkFolderRun live;
    ASSERT_FALSE(killed.folder().empty());
    ASSERT_FALSE(live.folder().empty());
    killed.kill();
    // A link in the dead run's folder, and one in the cache folder that looks
    // like a work folder: neither is followed.
    fs::create_directory_symlink(outside, killed.folder() / "files" / "linked");
    fs::create_directory_symlink(outside, cache() / (std::string(kWorkFolderPrefix) + "link"));
    // A run that died before it could lock its folder.
    const fs::path unlocked = cache() / (std::string(kWorkFolderPrefix) + "alien_apply-unlocked");
    fs::create_directories(unlocked / "files");

    const json reply = command == "alien_apply" ? ok(command, alien_args({"client.lua"})) : ok(command, update_args());
    EXPECT_EQ(reply["success"], true) << reply.dump().substr(0, 400);

    EXPECT_FALSE(fs::exists(killed.folder()));
    EXPECT_FALSE(fs::exists(unlocked));
    EXPECT_EQ(test::read_text(live.folder() / "files" / "client.lua"), "left by a run\n");
    EXPECT_EQ(test::read_text(outside / "keep.lua"), "keep\n");
    std::vector<std::string> staying = {live.folder().filename().string(), std::string(kWorkFolderPrefix) + "link"};
    std::sort(staying.begin(), staying.end());
    EXPECT_EQ(work_folders(cache()), staying);
    live.finish();
    EXPECT_FALSE(fs::exists(live.folder()));
    fs::remove(cache() / (std::string(kWorkFolderPrefix) + "link"));
    fs::remove_all(outside);
  }
}

// Runs command as another user in a child process, with that user's own
// settings folder; answers the reply's body, or what went wrong.
std::string run_as(const passwd& user, const fs::path& appdata, const std::string& command, const json& args) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0) ::_exit(2);
    ::setenv("APPDATA", appdata.c_str(), 1);
    const std::optional<Reply> reply = invoke_handler(command, Payload(args));
    const std::string body = reply ? (reply->resolved ? "" : "refused: ") + reply->body : "not handled";
    static_cast<void>(::write(out[1], body.data(), body.size()));
    ::_exit(0);
  }
  ::close(out[1]);
  std::string body;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) body.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? body : "child failed: " + std::to_string(status);
}

TEST_F(PlacementSafety, AnotherUsersRunsNeverBlockThisUsersApply) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const passwd* found = ::getpwnam("nobody");
  if (found == nullptr) GTEST_SKIP() << "no user nobody";
  const passwd nobody = *found;

  // One cache folder both can write to, as the system's temporary folder is.
  const fs::path shared = root() / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  const fs::path their_appdata = root() / "their_appdata";
  fs::create_directories(their_appdata);
  write_archive(1);
  fs::permissions(zip(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  test::ScopedEnv env;
  env.set("XDG_CACHE_HOME", shared.string());
  const auto give_to = [](const fs::path& top, uid_t uid, gid_t gid) {
    ::chown(top.c_str(), uid, gid);
    for (const auto& e : fs::recursive_directory_iterator(top)) ::lchown(e.path().c_str(), uid, gid);
  };
  const auto is_success = [](const std::string& body) {
    const json reply = json::parse(body, nullptr, false);
    return reply.is_object() && reply.value("success", false);
  };

  // Another user applies first, leaves a killed run's folder and squats the
  // old fixed name; then this user applies.
  give_to(server(), nobody.pw_uid, nobody.pw_gid);
  give_to(their_appdata, nobody.pw_uid, nobody.pw_gid);
  const std::string theirs = run_as(nobody, their_appdata, "alien_apply", alien_args({"client.lua"}));
  EXPECT_TRUE(is_success(theirs)) << theirs.substr(0, 400);
  const fs::path their_leftover = shared / (std::string(kWorkFolderPrefix) + "alien_apply-theirs");
  fs::create_directories(their_leftover / "files");
  fs::create_directories(shared / "kestravon_extract");
  give_to(their_leftover, nobody.pw_uid, nobody.pw_gid);
  give_to(shared / "kestravon_extract", nobody.pw_uid, nobody.pw_gid);
  fs::permissions(shared / "kestravon_extract", fs::perms::owner_all);

  give_to(server(), 0, 0);
  test::write_file(script(), "client.lua", kOld);
  const json mine = ok("alien_apply", alien_args({"client.lua"}));
  EXPECT_EQ(mine["success"], true) << mine.dump().substr(0, 400);
  EXPECT_EQ(test::read_text(script() / "client.lua"), kNew);
  EXPECT_TRUE(fs::exists(their_leftover)) << "another user's folder is not this user's to remove";

  // This user's killed run stays in the way of no one either.
  WorkFolderRun killed;
  killed.kill();
  test::write_file(script(), "client.lua", kOld);
  give_to(server(), nobody.pw_uid, nobody.pw_gid);
  const std::string again = run_as(nobody, their_appdata, "apply_update", update_args());
  EXPECT_TRUE(is_success(again)) << again.substr(0, 400);
  EXPECT_EQ(test::read_text(script() / "client.lua"), kNew);
  // Their run cleared their own leftover, and left this user's alone.
  EXPECT_EQ(work_folders(shared), std::vector<std::string>{killed.folder().filename().string()});
}

TEST_F(PlacementSafety, AReplacedFileKeepsItsModeOwnerAndGroupWhoeverWritesIt) {
  const passwd* found = ::getpwnam("nobody");
  const bool as_root = ::geteuid() == 0 && found != nullptr;
  const uid_t owner = as_root ? found->pw_uid : ::geteuid();
  const gid_t group = as_root ? found->pw_gid : ::getegid();
  const fs::path config = script() / "config.lua";
  const fs::path conflict = script() / "config.lua.kestravon-new";
  struct Writer {
    const char* name;
    std::string command;
    std::function<json()> args;
    fs::path written;    // the file written
    fs::path installed;  // the file whose attributes it must have
  };
  const std::vector<Writer> writers = {
      {"apply", "apply_update", [&] { return update_args(); }, script() / "client.lua", script() / "client.lua"},
      {"foreign apply", "alien_apply", [&] { return alien_args({"client.lua"}); }, script() / "client.lua",
       script() / "client.lua"},
      {"conflict copy", "apply_update", [&] { return config_update_args(); }, conflict, config},
      {"merged write", "write_merged_config", [&] { return merged_write_args("Config = {} -- custom, merged\n"); },
       config, config},
      {"conflict resolution", "resolve_conflict", [&] { return resolve_args("accept_new"); }, config, config},
  };
  // The work folders in one cache folder every account can write, as the
  // system's temporary folder is; the other account's settings of its own.
  const fs::path shared = root() / "shared";
  const fs::path their_appdata = root() / "their_appdata";
  fs::create_directories(shared);
  fs::create_directories(their_appdata);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  test::ScopedEnv env;
  env.set("XDG_CACHE_HOME", shared.string());
  // Root writes only into folders no other account can change (it refuses
  // the rest): for root the folders stay root's and only the files are given.
  const auto give_to = [](const fs::path& top, uid_t uid, gid_t gid, bool files_only) {
    if (!files_only) ::chown(top.c_str(), uid, gid);
    for (const auto& e : fs::recursive_directory_iterator(top)) {
      if (!files_only || !e.is_directory()) ::lchown(e.path().c_str(), uid, gid);
    }
  };
  give_to(their_appdata, owner, group, false);

  for (const bool by_owner : {false, true}) {
    if (!by_owner && !as_root) continue;  // only root can write another account's files
    for (const mode_t mode : {0600u, 0640u, 0755u, 04755u}) {
      for (const Writer& w : writers) {
        SCOPED_TRACE(std::string(w.name) + (by_owner ? " by the owner" : " by root") + ", mode " +
                     std::to_string(mode));
        lay_out_config_script();
        fs::permissions(zip(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        give_to(server(), owner, group, !by_owner);
        if (w.written == conflict) fs::remove(conflict);  // made new beside its original
        ASSERT_EQ(::chmod(w.installed.c_str(), mode), 0);
        const std::string before = fs::exists(w.written) ? test::read_text(w.written) : "";

        std::string body;
        if (by_owner && as_root) {
          body = run_as(*found, their_appdata, w.command, w.args());
        } else {
          const std::optional<Reply> reply = invoke_handler(w.command, Payload(w.args()));
          body = reply ? reply->body : "not handled";
        }
        ASSERT_TRUE(fs::exists(w.written)) << body.substr(0, 400);
        EXPECT_NE(test::read_text(w.written), before) << body.substr(0, 400);
        struct stat st {};
        ASSERT_EQ(::lstat(w.written.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
      }
    }
  }
}

TEST_F(PlacementSafety, WhatRootAddsBelongsToTheOwnerOfTheFolderItLandsIn) {
  const passwd* found = ::getpwnam("nobody");
  if (::geteuid() != 0 || found == nullptr) GTEST_SKIP() << "needs root and the user nobody";
  const uid_t owner = found->pw_uid;
  const gid_t group = found->pw_gid;
  const json manifest =
      test::update_manifest("myres", "1.1.0", json::array({"client.lua", "sub/deep/extra.lua"}), false);
  const std::vector<std::pair<std::string, json>> runs = {
      {"apply_update", {{"serverPath", server().string()}, {"zipPath", zip().string()}, {"manifest", manifest}}},
      {"alien_apply", alien_args({"client.lua", "sub/deep/extra.lua"})},
  };
  for (const auto& [command, args] : runs) {
    SCOPED_TRACE(command);
    fs::remove_all(script());
    test::write_file(script(), "fxmanifest.lua", "version '1.0.0'\n");
    test::write_file(script(), "client.lua", kOld);
    // Root writes only where no other account can move folders: the folders
    // are root's, in the game account's group, the files the game account's.
    for (const auto& e : fs::recursive_directory_iterator(server())) {
      ::lchown(e.path().c_str(), e.is_directory() ? 0 : owner, group);
    }
    test::ZipWriter writer;
    writer.add_file("myres/fxmanifest.lua", "version '1.1.0'\n");
    writer.add_file("myres/client.lua", kNew);
    writer.add_file("myres/sub/deep/extra.lua", "extra\n");
    writer.write(zip());

    const json reply = ok(command, args);
    EXPECT_EQ(reply["success"], true) << reply.dump().substr(0, 400);
    // A replaced file keeps its owner; what is new takes the folder's.
    const struct {
      const char* rel;
      uid_t owner;
    } entries[] = {{"client.lua", owner}, {"sub", 0}, {"sub/deep", 0}, {"sub/deep/extra.lua", 0}};
    for (const auto& e : entries) {
      SCOPED_TRACE(e.rel);
      struct stat st {};
      ASSERT_EQ(::lstat((script() / e.rel).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, e.owner);
      EXPECT_EQ(st.st_gid, group);
    }
  }
}

// A folder on a small file system of its own, nearly full, where the suite
// may mount one; elsewhere a file-size limit on this process stands in, which
// fails every write past it as a full disk fails every write.
class FullDisk {
 public:
  explicit FullDisk(const fs::path& at) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=2m") == 0;
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  [[nodiscard]] bool mounted() const { return mounted_; }
  [[nodiscard]] std::string error() const { return mounted_ ? "No space left on device" : "File too large"; }

  // Leaves about room bytes for what is written next.
  void leave(std::size_t room) {
    if (!mounted_) {
      rlimit tight = saved_;
      tight.rlim_cur = room;
      ::setrlimit(RLIMIT_FSIZE, &tight);
      return;
    }
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(at_.c_str(), &vfs), 0);
    const std::size_t free = vfs.f_bavail * vfs.f_frsize;
    ASSERT_GT(free, room);
    test::write_file(at_, ".filler", std::string(free - room, 'f'));
  }

  // Room again, for the checks and the next case.
  void clear() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::error_code ec;
    fs::remove(at_ / ".filler", ec);
  }

 private:
  fs::path at_;
  bool mounted_ = false;
  rlimit saved_{};
  void (*old_handler_)(int) = SIG_DFL;
};

TEST_F(PlacementSafety, AFullDiskFailsEveryWriteAndCutsNoFile) {
  const fs::path config = script() / "config.lua";
  const fs::path conflict = script() / "config.lua.kestravon-new";
  const fs::path safety = script() / "config.lua.kestravon-backup";
  const std::string big_config = "Config = {} -- custom\n" + pattern('c', 300'000);
  const std::string earlier_safety = pattern('s', 300'000);
  const std::string big_new = pattern('t', 300'000);
  struct Case {
    const char* name;
    std::string command;
    std::function<json()> args;
    std::string prefix;  // of the reply's error, before the system's text
    bool needs_mount;    // the file-size limit would fail the extraction too
  };
  const std::vector<Case> cases = {
      {"merged write: the earlier safety copy stays whole", "write_merged_config",
       [&] { return merged_write_args(big_new); }, "Failed to backup: ", false},
      {"merged resolution", "resolve_conflict", [&] { return resolve_args("merge", big_new); },
       "Failed to write merged content: ", false},
      {"accepted conflict file", "resolve_conflict", [&] { return resolve_args("accept_new"); },
       "Failed to replace original: ", false},
      {"placement", "apply_update", [&] { return update_args(); }, "Failed: Failed to copy file: ", true},
  };
  FullDisk disk(resources() / "[shop]");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_mount && !disk.mounted()) {
      std::cout << "[  SKIPPED ] " << c.name << ": no small file system can be mounted here\n";
      continue;
    }
    fs::remove_all(script());
    test::write_file(script(), "fxmanifest.lua", "version '1.0.0'\n");
    test::write_file(script(), "client.lua", kOld);
    test::write_file(script(), "config.lua", big_config);
    test::write_file(script(), "config.lua.kestravon-new", big_new);
    test::write_file(script(), "config.lua.kestravon-backup", earlier_safety);
    write_archive(1);
    disk.leave(100'000);

    std::string error;
    if (c.command == "apply_update") {
      const json reply = ok(c.command, c.args());
      const std::vector<std::string> said = outcome(c.command, reply);
      error = said.empty() ? reply.dump().substr(0, 400) : said[0];
    } else {
      error = refused(c.command, c.args());
    }
    disk.clear();
    EXPECT_EQ(error, c.prefix + disk.error());
    EXPECT_TRUE(test::read_text(script() / "client.lua") == kOld) << "client.lua was cut or replaced";
    EXPECT_TRUE(test::read_text(config) == big_config) << "config.lua was cut or replaced";
    EXPECT_TRUE(test::read_text(conflict) == big_new) << "the conflict file was cut";
    EXPECT_TRUE(test::read_text(safety) == earlier_safety) << "the earlier safety copy was cut";
    EXPECT_EQ(temporary_files(script()), std::vector<std::string>{});
  }
}

// Members that write one name keep member order, under whatever name they
// write it: the conflict copy of one member is another member's own file.
TEST_F(PlacementSafety, TheLastMemberWritingANameWinsUnderEveryNameItTakes) {
  constexpr int kPairs = 60;
  test::ZipWriter writer;
  writer.add_file("myres/fxmanifest.lua", "version '1.1.0'\n");
  for (int i = 0; i < kPairs; ++i) {
    const std::string folder = "c" + std::to_string(i) + "/";
    // Edited on the server: the first member becomes its conflict copy,
    // which is the second member's own name.
    test::write_file(script(), folder + "config.lua.kestravon-new", "Config = {} -- custom\n");
    writer.add_file("myres/" + folder + "config.lua.kestravon-new", "first\n");
    writer.add_file("myres/" + folder + "config.lua.kestravon-new.kestravon-new", "second\n");
  }
  writer.write(zip());
  const json reply = ok("apply_update", update_args());
  ASSERT_EQ(reply["failed"], 0) << reply.dump().substr(0, 400);
  int wrong = 0;
  for (int i = 0; i < kPairs; ++i) {
    const fs::path written = script() / ("c" + std::to_string(i)) / "config.lua.kestravon-new.kestravon-new";
    wrong += test::read_text(written) == "second\n" ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0) << "folders where the earlier member won";
}

// A resource folder that holds a mount point: files bound for it are copied,
// one after another, so a kill leaves one temporary file at the most.
TEST_F(PlacementSafety, AKillWhereAResourceHoldsAMountPointLeavesOneTemporaryFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  const fs::path html = script() / "html";
  fs::create_directories(html);
  if (::mount("tmpfs", html.c_str(), "tmpfs", 0, "size=256m,mode=0755") != 0) GTEST_SKIP() << "cannot mount here";
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{html};
  constexpr int kFiles = 120;
  test::ZipWriter writer;
  writer.add_file("myres/fxmanifest.lua", "version '1.1.0'\n");
  std::vector<std::string> selected;
  for (int i = 0; i < kFiles; ++i) {
    const std::string rel = "html/f" + std::to_string(i) + ".js";
    writer.add_file("myres/" + rel, std::string(256u << 10, static_cast<char>('a' + i % 26)));
    selected.push_back(rel);
  }
  writer.write(zip());
  for (const std::string command : {"apply_update", "alien_apply"}) {
    SCOPED_TRACE(command);
    for (const auto& e : fs::directory_iterator(html)) fs::remove(e.path());
    ASSERT_TRUE(
        killed_at("before-rename f90.js", command, command == "alien_apply" ? alien_args(selected) : update_args()));
    EXPECT_EQ(temporary_files(html).size(), 1u) << "one write was under way";
  }
}

// A write killed before its first byte, or of an empty text, leaves an
// empty temporary file: it is a dead writer's all the same, and goes.
TEST_F(PlacementSafety, AnEmptyFileOfAKilledWriteIsClearedByTheNextWrite) {
  lay_out_config_script();
  json args = alien_args({"config.lua"});
  args["mergedConfigs"] = {{"config.lua", ""}};
  ASSERT_TRUE(killed_at("before-rename config.lua", "alien_apply", args));
  const std::vector<std::string> left = temporary_files(script());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(fs::is_empty(script() / left[0]));
  const json reply = ok("alien_apply", args);
  EXPECT_EQ(reply["merged"], 1) << reply.dump().substr(0, 400);
  EXPECT_EQ(temporary_files(script()), std::vector<std::string>{}) << "the next write cleared it";
}

}  // namespace
}  // namespace kestravon
