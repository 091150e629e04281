// Whole-buffer writes through an owned descriptor.
#include "platform/fs/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "support/scratch_dir.h"

namespace kestravon {
namespace {

// A pipe takes far less than this per write, so the loop has to go on after
// short writes.
TEST(WriteAll, DeliversEveryByteThroughShortWrites) {
  // A pipe holds far less than one mebibyte, so write_all only finishes if another thread keeps
  // reading while this one writes.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  fs::UniqueFd reader(ends[0]);
  fs::UniqueFd writer(ends[1]);
  // The pattern i * 131 % 251 repeats only every 251 bytes, so a chunk lost, repeated or out of
  // order shows in the final comparison.
  std::string data(1u << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 % 251);

  std::string received;
  std::thread drain([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader.get(), buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  const std::error_code ec = fs::write_all(writer.get(), data);
  // Closing the write end is what makes the drain thread's read return 0 and leave its loop.
  // Joining before this close would hang.
  EXPECT_EQ(writer.close(), 0);
  drain.join();
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(received, data);
}

TEST(WriteAll, AnswersTheSystemsError) {
  test::ScratchDir dir;
  const auto path = dir.path() / "read_only_handle";
  { fs::UniqueFd create(::open(path.c_str(), O_WRONLY | O_CREAT, 0644)); }
  // The braced handle above is closed at once, so an empty file remains, here opened read-only.
  fs::UniqueFd in(::open(path.c_str(), O_RDONLY));
  ASSERT_GE(in.get(), 0);
  // write on a read-only descriptor fails, and write_all answers that system error as its error
  // code.
  EXPECT_EQ(fs::write_all(in.get(), "x"), std::errc::bad_file_descriptor);
  EXPECT_EQ(fs::write_all(in.get(), ""), std::error_code()) << "nothing to write touches nothing";
}

TEST(UniqueFd, MovingHandsOverTheDescriptorAndCloseReleasesIt) {
  fs::UniqueFd first(::open("/dev/null", O_WRONLY));
  const int fd = first.get();
  ASSERT_GE(fd, 0);
  fs::UniqueFd second(std::move(first));
  // A moved-from handle holds -1, so its destructor has nothing to close.
  EXPECT_EQ(first.get(), -1);
  EXPECT_EQ(second.get(), fd);
  EXPECT_EQ(second.close(), 0);
  EXPECT_EQ(second.get(), -1);
  // fcntl failing on the old number shows that close released the descriptor rather than only
  // forgetting it.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

}  // namespace
}  // namespace kestravon
