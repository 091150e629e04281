#include "platform/zip/archive_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

// Small reads go through a read-ahead window; any mix of offsets and sizes,
// across the window's edges and the end of the file, reads what is there.
TEST(ArchiveFileTest, WindowedReadsMatchTheFile) {
  test::ScratchDir dir;
  std::string content(700000, '\0');
  std::mt19937 rng(3);
  for (char& c : content) c = static_cast<char>(rng());
  test::write_bytes(dir.path() / "f.bin", content);
  auto file = zip::ArchiveFile::open(dir.path() / "f.bin");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->size(), content.size());

  std::vector<std::pair<std::uint64_t, std::size_t>> reads = {{0, 30},       {10, 100},    {262100, 200}, {262144, 30},
                                                              {5, 40000},    {699990, 30}, {700000, 4},   {800000, 4},
                                                              {100, 300000}, {0, 0}};
  for (int i = 0; i < 2000; ++i) reads.emplace_back(rng() % 720000, rng() % 5000);
  for (const auto& [offset, size] : reads) {
    SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(size));
    std::string out(size, '\x7F');
    auto got = file->read_at(offset, out);
    ASSERT_TRUE(got) << got.error();
    const std::size_t expected = offset >= content.size() ? 0 : std::min<std::size_t>(size, content.size() - offset);
    ASSERT_EQ(*got, expected);
    ASSERT_EQ(out.substr(0, *got), content.substr(std::min<std::size_t>(offset, content.size()), expected));
  }
}

}  // namespace
}  // namespace kestravon
