// Reading a text whole only up to the limit: the content byte for byte, none
// above the limit, and the whole content also when the size the file system
// records is no guide (files under /proc record 0).
#include "conflicts/bounded_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/text_limits.h"
#include "platform/fs/input_file.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

TEST(BoundedRead, ReadsWholeTextsUpToTheLimit) {
  test::ScratchDir scratch;
  std::string patterned(kMaxTextBytes, '\0');
  for (std::size_t i = 0; i < patterned.size(); ++i) patterned[i] = static_cast<char>('a' + i % 23);
  struct Case {
    const char* name;
    std::string content;
    bool within;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"one byte", "x", true},
      {"at the limit", patterned, true},
      {"one byte over", patterned + "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const stdfs::path path = scratch.path() / "text";
    std::ofstream(path, std::ios::binary) << c.content;
    const auto read = read_text_within_limit(path);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->has_value(), c.within);
    if (c.within) {
      EXPECT_EQ(**read, c.content);
    }
  }
}

TEST(BoundedRead, ReadsPastARecordedSizeOfZero) {
  const stdfs::path path = "/proc/self/cmdline";
  if (!stdfs::exists(path)) GTEST_SKIP() << "no /proc";
  const auto expected = fs::read_whole_file(path);
  ASSERT_TRUE(expected) << expected.error();
  ASSERT_GT(expected->size(), 8u);
  const auto read = read_text_within_limit(path);
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(**read, *expected);
}

}  // namespace
}  // namespace kestravon
