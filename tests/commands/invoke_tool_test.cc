// tools/kestravon-invoke, byte for byte: the reply body or the rejection value
// on standard output with no final line feed, and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands/invoke_handler.h"
#include "support/file_tree.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;

// A status of -1 means that a pipe could not be made or that the child did not exit normally, for
// example when it was killed by a signal; out then holds only what was read before that.
struct Outcome {
  int status = -1;
  std::string out;
};

// Runs argv with input on its stdin, stdout captured and stderr discarded.
Outcome run(const std::vector<std::string>& argv, const std::string& input = "") {
  // fds carries the child's standard output to the test and in carries the input to the child's
  // standard input; index 0 of each pair is the read end and index 1 the write end.
  int fds[2];
  int in[2];
  // When either pipe cannot be made, the default Outcome is returned and no child is started.
  if (::pipe(fds) != 0) return {};
  if (::pipe(in) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(in[0], STDIN_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(in[0]);
    ::close(in[1]);
    // Only standard output is compared, so the child's diagnostics go to /dev/null.
    std::freopen("/dev/null", "w", stderr);
    // execv wants a null-terminated array of char pointers; the strings in argv stay alive because
    // the child either replaces itself or exits. args[0] is used as a path with no PATH search,
    // and if execv fails the child exits with 127.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ::close(in[0]);
  // The tool reads all of its input before it answers, so this cannot block on a full stdout.
  for (std::size_t done = 0; done < input.size();) {
    // write may take only part of the buffer, so the loop resumes at done; an error or zero ends
    // writing early and the child sees end of input.
    const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(in[1]);
  // The read only reaches end of file because the parent closed its copy of fds[1]; otherwise the
  // loop would wait forever.
  Outcome o;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) o.out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Normal exits give their exit code, and anything else gives -1, so a crash never matches an
  // expected status.
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

// Every test runs the tool as a separate process against a fresh scratch folder.
class InvokeTool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* source = std::getenv("KESTRAVON_SOURCE_DIR");
    // The tool's path comes from the source tree, so outside ctest the whole fixture is skipped.
    if (source == nullptr) GTEST_SKIP() << "run through ctest";
    tool_ = (fs::path(source) / "tools" / "kestravon-invoke").string();
    // This program is BUILD/tests/commands_tests.
    std::error_code ec;
    // The two parent_path calls go from BUILD/tests/commands_tests up to BUILD. This is set with
    // plain setenv and not through env_, so it stays in this process's environment and every child
    // inherits it; a test that needs another value overrides it locally.
    const fs::path build = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    ::setenv("KESTRAVON_BUILD_DIR", build.c_str(), 1);
    // The first get_config case expects default settings, and this relies on APPDATA pointing at a
    // folder that is new for each test.
    env_.set("APPDATA", scratch_.path().string());
  }

  std::string tool_;
  test::ScratchDir scratch_;
  test::ScopedEnv env_;
};

TEST_F(InvokeTool, PrintsRepliesByteForByte) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"get_config"}, 0, R"({"server_path":null,"backup_path":null,"auto_backup":true,"max_backups":10})"},
      {{"save_config", R"({"cfg":{"server_path":"C:\\FX\tS\u00e9","auto_backup":false,"max_backups":2}})"}, 0, "null"},
      {{"get_config", "{}"},
       0,
       "{\"server_path\":\"C:\\\\FX\\tS\xc3\xa9\",\"backup_path\":null,\"auto_backup\":false,\"max_backups\":2}"},
      {{"scan_resources", "{}"},
       1,
       R"("invalid args `serverPath` for command `scan_resources`: command scan_resources missing required key serverPath")"},
      {{"plan_update", R"({"serverPath":"/s","zipPath":"/z","manifest":"a\"b"})"},
       1,
       R"("Invalid manifest: invalid type: string \"a\\\"b\", expected struct UpdateManifest")"},
      {{"scan_resource", "{}"}, 1, R"("Command scan_resource not found")"},
      {{"abcdefghijklmnopqrstuvwxyz0123"}, 1, R"("Command abcdefghijklmnopqrstuvwxyz0123 not found")"},
      {{"get_config", "{not json"}, 2, ""},
      {{}, 2, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{tool_};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The trace names the command and its first argument, if there is one.
    SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const Outcome o = run(argv);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
  }
}

// "-" reads the arguments from standard input, also beyond the 128 KiB a
// single command-line argument may hold.
TEST_F(InvokeTool, ReadsArgumentsFromStandardInput) {
  // At 200 KiB, the path is too large to pass as a single argument and can only arrive on standard
  // input.
  const std::string long_path(200 * 1024, 'p');
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"save_config", "-"},
       R"({"cfg":{"server_path":")" + long_path + R"(","auto_backup":true,"max_backups":3}})",
       0,
       "null"},
      {{"get_config", "-"},
       "{}",
       0,
       R"({"server_path":")" + long_path + R"(","backup_path":null,"auto_backup":true,"max_backups":3})"},
      {{"scan_resource", "-"}, "{}", 1, R"("Command scan_resource not found")"},
      {{"get_config", "-"}, "", 2, ""},
      {{"get_config", "-"}, "{not json", 2, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{tool_};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The input is cut to 40 bytes in the trace so that the 200 KiB path does not flood the
    // failure output.
    SCOPED_TRACE(c.args.front() + " <<< " + c.input.substr(0, 40));
    const Outcome o = run(argv, c.input);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
  }
}

// A reply the tool writes out as it goes, in many chunks, is the same text
// as the whole body the window gets; a rejection of the same command is too.
TEST_F(InvokeTool, StreamedReplyIsTheWholeBodyByteForByte) {
  const fs::path server = scratch_.path() / "server";
  std::string local;
  std::string archived;
  // The copies differ on each line i where i % 50 == 7 (7, 57, ..., 5957), which gives 120 changed
  // lines. Every line holds a tab and a UTF-8 é, so escaping is exercised throughout the streamed
  // body.
  for (int i = 0; i < 6000; ++i) {
    const std::string line = "Config.Value[" + std::to_string(i) + "] = \"caf\xc3\xa9\t" + std::to_string(i) + "\"\n";
    local += line;
    archived += i % 50 == 7 ? "Config.Changed[" + std::to_string(i) + "] = true\n" : line;
  }
  test::write_file(server / "resources" / "myscript", "fxmanifest.lua", "version '1.0.0'\n");
  test::write_file(server / "resources" / "myscript", "config.lua", local);
  const fs::path zip = scratch_.path() / "update.zip";
  test::ZipWriter()
      .add_file("myscript/fxmanifest.lua", "version '1.1.0'\n")
      .add_file("myscript/config.lua", archived, test::ZipMethod::Deflate)
      .write(zip);
  // config.lua exists in both copies; missing.lua does not, and either outcome is accepted as long
  // as the tool matches the in-process reply.
  for (const std::string file : {"config.lua", "missing.lua"}) {
    SCOPED_TRACE(file);
    const nlohmann::json args = {{"serverPath", server.string()}, {"zipPath", zip.string()}, {"filePath", file}};
    // The in-process handler gives the reference body. A resolved body must be larger than four
    // chunks, so the tool's output really comes out in pieces.
    const std::optional<Reply> whole = invoke_handler("read_config_diff", Payload(args));
    ASSERT_TRUE(whole);
    if (whole->resolved) {
      ASSERT_GT(whole->body.size(), 4 * kReplyChunkBytes);
    }
    const Outcome o = run({tool_, "read_config_diff", args.dump()});
    EXPECT_EQ(o.status, whole->resolved ? 0 : 1);
    EXPECT_EQ(o.out, whole->body);
  }
}

// A build folder where the tool cannot be built (here a plain file) answers 3
// with nothing on standard output.
TEST_F(InvokeTool, AnswersThreeWhenTheToolCannotBeBuilt) {
  const fs::path not_a_folder = scratch_.path() / "build";
  // This creates an empty regular file in the place where a build folder is expected.
  std::ofstream(not_a_folder) << "";
  test::ScopedEnv build_env;
  build_env.set("KESTRAVON_BUILD_DIR", not_a_folder.string());
  const Outcome o = run({tool_, "get_config"});
  // Status 3 stands apart from 1 (rejection) and 2 (bad input).
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.out, "");
}

}  // namespace
}  // namespace kestravon
