/*
 * Runs a test part in place, or for root in a forked child that takes another user's ids after the
 * folder it needs is handed over. The child gathers its own gtest failures and sends them through
 * a pipe as NUL-ended fields, then leaves with _exit. The parent drains the pipe, reaps the child,
 * replays each failure at its original file and line, and adds one more when the child ended by a
 * signal or a nonzero status.
 */
#include "support/ordinary_user.h"

#include <grp.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>

namespace kestravon::test {
namespace {

namespace stdfs = std::filesystem;

struct UserIds {
  uid_t uid;
  gid_t gid;
};

// Uses the ids of the nobody entry; when the database has no such entry, fixed numeric ids are
// used instead.
UserIds nobody() {
  if (const passwd* pw = ::getpwnam("nobody")) return {pw->pw_uid, pw->pw_gid};
  return {65534, 65534};
}

std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The folder and everything below it become the user's; an empty text on success.
std::string hand_over(const stdfs::path& root, UserIds user) {
  // lchown changes a link itself rather than what it names, and the iterator does not follow
  // links. The root comes first, then every entry reached; the first chown that fails stops the
  // walk and is returned.
  if (::lchown(root.c_str(), user.uid, user.gid) != 0) return os_error("chown " + root.string());
  std::error_code ec;
  for (auto it = stdfs::recursive_directory_iterator(root, ec); !ec && it != stdfs::recursive_directory_iterator();
       it.increment(ec)) {
    if (::lchown(it->path().c_str(), user.uid, user.gid) != 0) return os_error("chown " + it->path().string());
  }
  // A listing error ends the loop with ec set and is reported here, while an empty string means
  // every entry was handed over.
  return ec ? "listing " + root.string() + ": " + ec.message() : std::string();
}

// Each failure as file, line and message, each ended by a NUL byte.
void write_results(int fd, const ::testing::TestPartResultArray& results) {
  std::string out;
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult& r = results.GetTestPartResult(i);
    // Successes are dropped, and a skip travels as a failure whose message starts with "skipped:
    // ".
    if (r.type() == ::testing::TestPartResult::kSuccess) continue;
    out += std::string(r.file_name() ? r.file_name() : "") + '\0' + std::to_string(r.line_number()) + '\0' +
           (r.skipped() ? "skipped: " : "") + r.message() + '\0';
  }
  // Keeps writing until every byte is out and retries after EINTR; any other failed write gives
  // up, and the parent keeps whatever arrived.
  for (std::size_t done = 0; done < out.size();) {
    const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void run_child(int fd, const stdfs::path& owned, UserIds user, const std::string& who,
                            const std::function<void()>& part) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    // Groups first, then gid, then uid, because a process whose uid is no longer root can change
    // neither its groups nor its gid.
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) {
      ADD_FAILURE() << os_error("taking the ids of " + who);
    } else if (::access(owned.c_str(), X_OK) != 0) {
      ADD_FAILURE() << os_error(who + " cannot enter " + owned.string()) +
                           " (every folder above it must be open to every user)";
    } else {
      try {
        part();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "the part run as " << who << " threw: " << e.what();
      } catch (...) {
        ADD_FAILURE() << "the part run as " << who << " threw";
      }
    }
  }
  // Sent after the reporter's scope has closed, so results holds every failure part raised, from
  // any thread.
  write_results(fd, results);
  // No destructor of the parent's objects may run here: the fixture's folders
  // belong to the parent.
  std::fflush(nullptr);
  ::_exit(0);
}

void run_as(const stdfs::path& owned, UserIds user, const std::string& who, const std::function<void()>& part) {
  if (const std::string failed = hand_over(owned, user); !failed.empty()) {
    ADD_FAILURE() << failed;
    return;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << os_error("pipe");
    return;
  }
  // Flushed before fork so output already buffered is not written twice, once by each process.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << os_error("fork");
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  if (pid == 0) {
    ::close(fds[0]);
    run_child(fds[1], owned, user, who, part);
  }
  ::close(fds[1]);
  // The parent's write end is closed, so read returns 0 once the child's copy closes at exit.
  std::string reported;
  char buf[4096];
  // The pipe is drained before waitpid, because a child blocked on a full pipe would never exit.
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n > 0) {
      reported.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Three NUL-ended fields per failure: file, line, message.
  std::size_t at = 0;
  // Returns the text up to the next NUL and moves at past it. For a.cc, 12 and boom, each followed
  // by a NUL, three calls return those three strings; a last field without its NUL runs to the
  // end.
  const auto field = [&] {
    const std::size_t end = reported.find('\0', at);
    std::string f = reported.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? reported.size() : end + 1;
    return f;
  };
  while (at < reported.size()) {
    const std::string file = field();
    const std::string line = field();
    const std::string message = field();
    // Replayed at the child's file and line, so the report points at the assertion inside part.
    ADD_FAILURE_AT(file.c_str(), std::atoi(line.c_str())) << "as " << who << ": " << message;
  }
  // A child killed by a signal, such as a crash, is reported with its signal number.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the part run as " << who << " ended abnormally ("
                  << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                          : "status " + std::to_string(WEXITSTATUS(status)))
                  << ")";
  }
}

}  // namespace

void as_ordinary_user(const stdfs::path& owned, const std::function<void()>& part) {
  // Without root the ids cannot change, so part runs in this process and can alter the caller's
  // memory.
  if (::geteuid() != 0) {
    part();
    return;
  }
  run_as(owned, nobody(), "user nobody", part);
}

stdfs::path password_database_home() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr && pw->pw_dir != nullptr ? stdfs::path(pw->pw_dir) : stdfs::path();
}

bool as_account_without_entry(const stdfs::path& owned, const std::function<void()>& part) {
  if (::geteuid() != 0) return false;
  // Counts up from this uid to the first one that has no password entry; the same number is then
  // used as the gid.
  uid_t uid = 47000;
  while (::getpwuid(uid) != nullptr) ++uid;
  run_as(owned, {uid, static_cast<gid_t>(uid)}, "an account without a password entry", part);
  return true;
}

}  // namespace kestravon::test
