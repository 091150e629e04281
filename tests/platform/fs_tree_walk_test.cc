// Tree walks: order, depth limits, links and early stops.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/fs/dir_listing.h"
#include "platform/fs/tree_walk.h"
#include "support/file_tree.h"
#include "support/ordinary_user.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

// Records one visit. The relative path is copied into a string so the record owns its text after
// the visitor returns.
struct Seen {
  std::string rel;
  fs::EntryKind kind;
  std::uint32_t depth;
};

// The visitor always returns true, so the whole tree is walked and recorded in visit order.
std::vector<Seen> walk(const stdfs::path& root, const fs::WalkOptions& options) {
  std::vector<Seen> seen;
  fs::walk_tree(root, options, [&](const fs::WalkEntry& e) {
    seen.push_back({std::string(e.relative()), e.kind(), e.depth()});
    return true;
  });
  return seen;
}

std::vector<std::string> rels(const std::vector<Seen>& seen) {
  std::vector<std::string> out;
  for (const Seen& s : seen) out.push_back(s.rel);
  return out;
}

// Reports a failure on a miss but returns list.size(), so the comparisons that use the result
// still run and fail.
std::size_t index_of(const std::vector<std::string>& list, const std::string& rel) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == rel) return i;
  }
  ADD_FAILURE() << rel << " not visited";
  return list.size();
}

class TreeWalk : public testing::Test {
 protected:
  // Five files under the folders a, a/b, a/b/c and d give nine entries below the root.
  void SetUp() override { test::make_tree(root(), {"a/x.txt", "a/b/y.txt", "a/b/c/z.txt", "d/w.txt", "top.txt"}); }
  const stdfs::path& root() const { return scratch_.path(); }
  test::ScratchDir scratch_;
};

TEST_F(TreeWalk, VisitsFoldersBeforeTheirContentsDepthFirst) {
  std::vector<std::string> order = rels(walk(root(), {}));
  // Nine: five files plus four folders, with the root left out by default.
  EXPECT_EQ(order.size(), 9u);
  EXPECT_LT(index_of(order, "a"), index_of(order, "a/x.txt"));
  EXPECT_LT(index_of(order, "a/b"), index_of(order, "a/b/c/z.txt"));
  // a's whole subtree is contiguous.
  std::size_t a = index_of(order, "a");
  // a's subtree has five entries (x.txt, b, b/y.txt, b/c, b/c/z.txt), so indices a+1 to a+5 must
  // all lie under a.
  for (std::size_t i = a + 1; i < a + 6; ++i) EXPECT_TRUE(order[i].starts_with("a/")) << order[i];
}

TEST_F(TreeWalk, ContentsFirstVisitsFoldersAfterTheirContents) {
  // include_root adds the root as the empty relative path, which makes ten entries.
  std::vector<std::string> order = rels(walk(root(), {.include_root = true, .contents_first = true}));
  EXPECT_EQ(order.size(), 10u);
  EXPECT_GT(index_of(order, "a"), index_of(order, "a/b/c/z.txt"));
  EXPECT_GT(index_of(order, "a/b"), index_of(order, "a/b/c"));
  EXPECT_EQ(order.back(), "");  // the root comes last
}

TEST_F(TreeWalk, DepthLimitVisitsButDoesNotEnterTheDeepestFolders) {
  // Depth counts from the root at 0. a/b at depth 2 is reported, but its files at depth 3 are not.
  std::vector<Seen> seen = walk(root(), {.max_depth = 2});
  std::map<std::string, std::uint32_t> depth;
  for (const Seen& s : seen) depth[s.rel] = s.depth;
  EXPECT_EQ(depth.count("a/b"), 1u);
  EXPECT_EQ(depth["a/b"], 2u);
  EXPECT_EQ(depth.count("a/b/y.txt"), 0u);
  EXPECT_EQ(depth["top.txt"], 1u);
  // With a limit of 0 only the root is at or within reach, and it appears only when asked for.
  EXPECT_EQ(walk(root(), {.max_depth = 0, .include_root = true}).size(), 1u);
  EXPECT_TRUE(walk(root(), {.max_depth = 0}).empty());
}

TEST_F(TreeWalk, LinksBelowTheRootAreVisitedButNotEntered) {
  stdfs::create_directory_symlink(root() / "a", root() / "link_to_a");
  stdfs::create_symlink(root() / "top.txt", root() / "link_to_top");
  std::vector<Seen> seen = walk(root(), {});
  std::map<std::string, fs::EntryKind> kinds;
  // Links keep their own kind instead of their target's, and a link to a folder is not descended
  // into.
  for (const Seen& s : seen) kinds[s.rel] = s.kind;
  EXPECT_EQ(kinds["link_to_a"], fs::EntryKind::Symlink);
  EXPECT_EQ(kinds["link_to_top"], fs::EntryKind::Symlink);
  EXPECT_EQ(kinds["top.txt"], fs::EntryKind::Regular);
  EXPECT_EQ(kinds.count("link_to_a/x.txt"), 0u);
}

TEST_F(TreeWalk, RootThatIsALinkIsEntered) {
  stdfs::create_directory_symlink(root() / "a", root() / "link_to_a");
  std::vector<std::string> order = rels(walk(root() / "link_to_a", {}));
  // Five entries: a's subtree, entered through the link.
  EXPECT_EQ(order.size(), 5u);
}

TEST_F(TreeWalk, StopsWhenTheVisitorSaysSo) {
  int visits = 0;
  // The third call returns false because 3 < 3 fails; the walk stops there and reports that it did
  // not finish.
  bool finished = fs::walk_tree(root(), {}, [&](const fs::WalkEntry&) { return ++visits < 3; });
  EXPECT_FALSE(finished);
  EXPECT_EQ(visits, 3);
}

TEST_F(TreeWalk, EntriesOpenAndReportTheirSize) {
  test::write_file(root(), "a/b/data.bin", "12345");
  std::string content;
  std::optional<std::uint64_t> size;
  fs::walk_tree(root(), {}, [&](const fs::WalkEntry& e) {
    if (e.relative() == "a/b/data.bin") {
      auto file = e.open();
      EXPECT_TRUE(file.has_value());
      char buf[16];
      // read_full returns the count read, 5 here, which bounds the string taken from the buffer.
      content.assign(buf, file->read_full(buf).value());
      size = e.size();
      EXPECT_EQ(e.path(), root() / "a/b/data.bin");
    }
    return true;
  });
  EXPECT_EQ(content, "12345");
  EXPECT_EQ(size, 5u);
}

TEST(TreeWalkDeep, ReachesFilesFarBelowTheRoot) {
  test::ScratchDir scratch;
  std::string rel;
  // One hundred nested "n" folders put leaf.txt at depth 101.
  for (int i = 0; i < 100; ++i) rel += "n/";
  test::write_file(scratch.path(), rel + "leaf.txt", "deep");
  std::string content;
  std::uint32_t depth = 0;
  fs::walk_tree(scratch.path(), {}, [&](const fs::WalkEntry& e) {
    if (e.name() == "leaf.txt") {
      char buf[8];
      content.assign(buf, e.open().value().read_full(buf).value());
      depth = e.depth();
    }
    return true;
  });
  EXPECT_EQ(content, "deep");
  EXPECT_EQ(depth, 101u);
}

TEST(TreeWalkErrors, UnlistableFoldersYieldNothing) {
  test::ScratchDir scratch;
  // A missing root yields nothing, not even the root itself.
  EXPECT_TRUE(walk(scratch.path() / "missing", {.include_root = true}).empty());
  test::write_file(scratch.path(), "locked/secret.txt", "x");
  stdfs::permissions(scratch.path() / "locked", stdfs::perms::none);
  // Root ignores permissions, so the check runs as an ordinary user. The locked folder is still
  // listed, but its contents are not, and the walk carries on.
  test::as_ordinary_user(scratch.path(),
                         [&] { EXPECT_EQ(rels(walk(scratch.path(), {})), (std::vector<std::string>{"locked"})); });
}

TEST(DirListing, ReportsKindsWithoutFollowingLinks) {
  test::ScratchDir scratch;
  test::make_tree(scratch.path(), {"dir/", "file.txt"});
  stdfs::create_directory_symlink(scratch.path() / "dir", scratch.path() / "dirlink");
  stdfs::create_symlink(scratch.path() / "nowhere", scratch.path() / "dangling");
  // The dangling link is listed too, so four entries are returned, and no link is followed.
  std::optional<std::vector<fs::DirEntry>> entries = fs::list_dir(scratch.path());
  ASSERT_TRUE(entries.has_value());
  std::map<std::string, fs::EntryKind> kinds;
  for (const fs::DirEntry& e : *entries) kinds[e.name] = e.kind;
  EXPECT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds["dir"], fs::EntryKind::Directory);
  EXPECT_EQ(kinds["file.txt"], fs::EntryKind::Regular);
  EXPECT_EQ(kinds["dirlink"], fs::EntryKind::Symlink);
  for (const fs::DirEntry& e : *entries) {
    bool expected = e.name == "dir" || e.name == "dirlink";
    // is_subfolder answers true for the link to a folder as well as the folder itself.
    EXPECT_EQ(fs::is_subfolder(scratch.path(), e), expected) << e.name;
  }
  // The dangling link's target does not exist, so exists is false for it.
  EXPECT_FALSE(fs::exists(scratch.path() / "dangling"));
  // Listing a plain file fails with nullopt rather than returning an empty list.
  EXPECT_FALSE(fs::list_dir(scratch.path() / "file.txt").has_value());
}

}  // namespace
}  // namespace kestravon
