// Flushing files, folders and whole file systems, and the batch that flushes
// each written folder once.
#include "platform/fs/flush.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/file_tree.h"
#include "support/flush_trace.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

// Duplicates and spellings such as "a/." and "a/../b" collapse to a and b. They are flushed in
// path order even though b was added first.
TEST(FolderFlushes, FlushesEachFolderOnceWhateverHowOftenItWasAdded) {
  test::ScratchDir dir;
  const test::FlushTrace trace(dir.path() / "log");
  stdfs::create_directories(dir.path() / "log");
  stdfs::create_directories(dir.path() / "a");
  stdfs::create_directories(dir.path() / "b");
  fs::FolderFlushes flushes;
  for (const char* rel : {"b", "a", "b", "a/.", "a/../b"}) flushes.add(dir.path() / rel);
  // An empty error code means every flush succeeded.
  EXPECT_FALSE(flushes.flush());
  const std::vector<std::string> once = {"folder " + (dir.path() / "a").string(),
                                         "folder " + (dir.path() / "b").string()};
  EXPECT_EQ(trace.lines(), once);
  // A flush empties the batch, so the second one does nothing and adds no trace lines.
  EXPECT_FALSE(flushes.flush()) << "nothing added since";
  EXPECT_EQ(trace.lines(), once);
}

// The missing folder was added first, yet z is still flushed. Both attempts appear in the trace,
// and the error returned is the missing folder's.
TEST(FolderFlushes, AFolderThatIsGoneFailsAfterTheOthersWereFlushed) {
  test::ScratchDir dir;
  const test::FlushTrace trace(dir.path());
  stdfs::create_directories(dir.path() / "z");
  fs::FolderFlushes flushes;
  flushes.add(dir.path() / "gone");
  flushes.add(dir.path() / "z");
  EXPECT_EQ(flushes.flush(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(trace.lines().size(), 2u);
}

// Many folders of one file system: one flush of the file system stands for
// their own. One that is gone still fails, after it.
TEST(FolderFlushes, ManyFoldersOfOneFileSystemAreFlushedAsOne) {
  test::ScratchDir dir;
  const test::FlushTrace trace(dir.path() / "log");
  stdfs::create_directories(dir.path() / "log");
  fs::FolderFlushes flushes;
  std::vector<stdfs::path> folders;
  for (int i = 0; i < 40; ++i) {
    // Numbers 100 to 139 keep three digits, so path order matches creation order and f100 comes
    // first.
    folders.push_back(dir.path() / ("f" + std::to_string(100 + i)));
    stdfs::create_directories(folders.back());
    flushes.add(folders.back());
  }
  flushes.add(dir.path() / "gone");
  EXPECT_EQ(flushes.flush(), std::errc::no_such_file_or_directory);
  // One file-system line, traced under the first folder, replaces forty folder lines. The missing
  // folder is still tried on its own afterwards.
  EXPECT_EQ(trace.lines(), (std::vector<std::string>{"file-system " + folders.front().string(),
                                                     "folder " + (dir.path() / "gone").string()}));
}

TEST(Flush, FilesAndFileSystemsAreFlushedAndTraced) {
  test::ScratchDir dir;
  const test::FlushTrace trace(dir.path());
  test::write_file(dir.path(), "data", "bytes");
  const int fd = ::open((dir.path() / "data").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A descriptor opened read-only can still be flushed.
  EXPECT_FALSE(fs::flush_file(fd));
  ::close(fd);
  EXPECT_FALSE(fs::flush_file_system(dir.path()));
  // A missing path fails with ENOENT but is still written to the trace.
  EXPECT_EQ(fs::flush_file_system(dir.path() / "missing"), std::errc::no_such_file_or_directory);
  EXPECT_EQ(trace.lines(),
            (std::vector<std::string>{"file " + (dir.path() / "data").string(), "file-system " + dir.path().string(),
                                      "file-system " + (dir.path() / "missing").string()}));
}

}  // namespace
}  // namespace kestravon
