// Files written under a temporary name and renamed into place.
#include "platform/fs/pending_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/file_tree.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

TEST(PendingFile, TakesTheFirstFreeNameAndReplacesTheTargetOnCommit) {
  test::ScratchDir dir;
  test::write_file(dir.path(), "target", "old");
  test::write_file(dir.path(), "tmp0", "someone else's");
  // The name function is tried with increasing numbers up to the given count. tmp0 already exists
  // and must stay untouched, so tmp1 is taken. After the commit no tmp1 remains, because it became
  // the target.
  auto file = fs::PendingFile::create([&](int n) { return dir.path() / ("tmp" + std::to_string(n)); }, 3);
  ASSERT_TRUE(file) << file.error().message();
  // write_all, close and commit_as return an error that is empty on success, so ASSERT_FALSE and
  // EXPECT_FALSE mean the step worked.
  ASSERT_FALSE(fs::write_all(file->fd(), "new"));
  EXPECT_EQ(test::read_text(dir.path() / "target"), "old") << "the target changes only on commit";
  EXPECT_FALSE(file->close());
  EXPECT_FALSE(file->commit_as(dir.path() / "target"));
  EXPECT_EQ(test::read_text(dir.path() / "target"), "new");
  EXPECT_EQ(test::read_text(dir.path() / "tmp0"), "someone else's");
  EXPECT_FALSE(stdfs::exists(dir.path() / "tmp1"));
}

TEST(PendingFile, AnUncommittedFileIsRemoved) {
  test::ScratchDir dir;
  {
    auto file = fs::PendingFile::create([&](int) { return dir.path() / "tmp"; }, 1);
    ASSERT_TRUE(file);
    // After the move there is one owner. Leaving the block without a commit removes the temporary,
    // as the empty-folder check at the end shows.
    fs::PendingFile moved(std::move(*file));
    ASSERT_FALSE(fs::write_all(moved.fd(), "partial"));
  }
  {
    auto file = fs::PendingFile::create([&](int) { return dir.path() / "tmp"; }, 1);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->close());
    // A commit into a missing folder reports the system's error code. The uncommitted temporary is
    // still removed when the object goes away.
    EXPECT_EQ(file->commit_as(dir.path() / "missing" / "target"), std::errc::no_such_file_or_directory);
  }
  EXPECT_TRUE(stdfs::is_empty(dir.path()));
}

TEST(PendingFile, CreationFailuresAreTheSystemsErrors) {
  test::ScratchDir dir;
  test::write_file(dir.path(), "taken", "x");
  // All four tries name the same existing file, so creation ends with file_exists and the file's
  // contents are left as they were.
  const auto all_taken = fs::PendingFile::create([&](int) { return dir.path() / "taken"; }, 4);
  ASSERT_FALSE(all_taken);
  EXPECT_EQ(all_taken.error(), std::errc::file_exists);
  const auto no_folder = fs::PendingFile::create([&](int) { return dir.path() / "missing" / "tmp"; }, 4);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), std::errc::no_such_file_or_directory);
  EXPECT_EQ(test::read_text(dir.path() / "taken"), "x");
}

}  // namespace
}  // namespace kestravon
