/*
 * Tests the ".kestravon-new" naming helpers, the scan that lists conflict pairs under a resources
 * folder, and resolve_conflict, which settles one pair. The naming helpers are checked against
 * tables of inputs. Scan tests build a tree file by file in a scratch folder and read the
 * KeyedObject reply by key. Resolve tests start each case from a "mine"/"theirs" pair and check
 * both the reply and the files left on disk. Several resolve tests use permissions, a file-size
 * limit or another account to make one step fail, then check that the owner's file is left intact.
 */
#include "conflicts/conflict_files.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/file_tree.h"
#include "support/ordinary_user.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;

// Parent folders are created first, so a test can name a deep path in one call.
void put(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// The suffix goes wherever it appears, including in folder names, because the whole string is
// processed and not just the last path component.
TEST(ConflictNames, StripRemovesEveryOccurrenceInOnePass) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"config.lua.kestravon-new", "config.lua"},
      {"a.kestravon-new.kestravon-new", "a"},
      {"a.kestravon-new.bak", "a.bak"},
      {"plain.lua", "plain.lua"},
      {"", ""},
      {"dir.kestravon-new/x.lua.kestravon-new", "dir/x.lua"},
      // What the removal joins up is not searched again.
      {".kestravon-ne.kestravon-neww", ".kestravon-new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(strip_conflict_suffix(c.in), c.out);
  }
}

// Names like "Makefile", ".env" and "trailing." get an extra dot before the suffix.
// conflict_local_name removes that dot again, so every name in the table round-trips.
TEST(ConflictNames, NameWithoutExtensionGetsADoubledDotAndPairsBack) {
  struct Case {
    const char* local;
    const char* conflict;
  };
  const Case cases[] = {
      {"config.lua", "config.lua.kestravon-new"},
      {"settings.json", "settings.json.kestravon-new"},
      {".env.local", ".env.local.kestravon-new"},
      {"Makefile", "Makefile..kestravon-new"},
      {".env", ".env..kestravon-new"},
      {"trailing.", "trailing...kestravon-new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    EXPECT_EQ(conflict_file_name(c.local), c.conflict);
    EXPECT_EQ(conflict_local_name(c.conflict), c.local);
  }
  // A suffix in the middle is removed as strip does. A dot after the suffix stays, so
  // "a.kestravon-new." becomes "a.".
  EXPECT_EQ(conflict_local_name("a.kestravon-new.bak"), "a.bak");
  EXPECT_EQ(conflict_local_name("a.kestravon-new."), "a.");
}

// A server folder with its resources folder, built file by file.
class ConflictScanTest : public ::testing::Test {
 protected:
  fs::path server() const { return scratch_.path() / "server"; }
  fs::path resources() const { return server() / "resources"; }
  void SetUp() override { fs::create_directories(resources()); }

  // A failed scan is reported through EXPECT, and an empty KeyedObject is returned instead of
  // dereferencing the failed result.
  KeyedObject scan_ok() {
    auto list = scan_conflicts(resources().string());
    EXPECT_TRUE(list.has_value()) << list.error();
    return list ? *list : KeyedObject();
  }

  test::ScratchDir scratch_;
};

TEST_F(ConflictScanTest, EntryNamesOwnerRelativePathBothTextsAndDiffCount) {
  const fs::path res = resources() / "[cat]" / "myres";
  put(res / "fxmanifest.lua", "fx_version 'cerulean'\n");
  // The owner's copy is 2 + 12 + 2 = 16 bytes over three lines. The new copy "a\nB\nc\nd\n" is 8
  // bytes over four lines.
  put(res / "config" / "config.lua", "a\nb -- custom\nc\n");
  put(res / "config" / "config.lua.kestravon-new", "a\nB\nc\nd\n");

  const KeyedObject list = scan_ok();
  ASSERT_EQ(list["total"], 1);
  const KeyedObject& e = list["conflicts"][0];
  EXPECT_EQ(e["script_slug"], "myres");
  // rel_path is relative to the folder holding fxmanifest.lua and has the suffix stripped. The two
  // full paths are absolute.
  EXPECT_EQ(e["rel_path"], "config/config.lua");
  EXPECT_EQ(e["original_path"], (res / "config" / "config.lua").string());
  EXPECT_EQ(e["new_path"], (res / "config" / "config.lua.kestravon-new").string());
  EXPECT_EQ(e["original_content"], "a\nb -- custom\nc\n");
  EXPECT_EQ(e["new_content"], "a\nB\nc\nd\n");
  EXPECT_EQ(e["original_size"], 16);
  EXPECT_EQ(e["new_size"], 8);
  EXPECT_EQ(e["diff_count"], 3);  // b deleted, B and d inserted

  // Keys at every level come out in byte order.
  const std::string text = write_compact(list);
  // Position 0 pins the start of the text, and the second check pins its end, so the order of both
  // outer and entry keys is covered.
  EXPECT_EQ(text.find("{\"conflicts\":[{\"diff_count\":3,\"new_content\":"), 0u) << text;
  EXPECT_NE(text.find("\"rel_path\":\"config/config.lua\",\"script_slug\":\"myres\"}],\"total\":1}"), std::string::npos)
      << text;
}

TEST_F(ConflictScanTest, ConflictOutsideAnyResourceHasNoOwnerAndMissingOriginal) {
  // No manifest exists anywhere above "[loose]", so the entry gets an empty owner. The missing
  // original is reported as a placeholder text with size 0.
  put(resources() / "[loose]" / "x.lua.kestravon-new", "one\ntwo\n");

  const KeyedObject list = scan_ok();
  ASSERT_EQ(list["total"], 1);
  const KeyedObject& e = list["conflicts"][0];
  EXPECT_EQ(e["script_slug"], "");
  EXPECT_EQ(e["rel_path"], "x.lua");
  EXPECT_EQ(e["original_content"], "(original file not found)");
  EXPECT_EQ(e["original_size"], 0);
  EXPECT_EQ(e["diff_count"], 3);  // the placeholder deleted, two lines inserted
}

// The doubled-dot name pairs with the real "Makefile". One changed line counts as 2: a delete plus
// an insert.
TEST_F(ConflictScanTest, NameWithoutExtensionPairsWithTheRealFile) {
  const fs::path res = resources() / "tool";
  put(res / "fxmanifest.lua", "");
  put(res / "config" / "Makefile", "all:\n");
  put(res / "config" / "Makefile..kestravon-new", "all: x\n");

  const KeyedObject list = scan_ok();
  ASSERT_EQ(list["total"], 1);
  const KeyedObject& e = list["conflicts"][0];
  EXPECT_EQ(e["original_path"], (res / "config" / "Makefile").string());
  EXPECT_EQ(e["rel_path"], "config/Makefile");
  EXPECT_EQ(e["original_content"], "all:\n");
  EXPECT_EQ(e["diff_count"], 2);
}

// __resource.lua marks the owner here. "a.kestravon-new.bak" pairs with the identical "a.bak",
// giving a diff count of 0. Both suffixes of the "b.lua" file are removed, and no "b.lua" exists.
TEST_F(ConflictScanTest, SuffixAnywhereCountsAndBothOccurrencesGo) {
  const fs::path res = resources() / "r";
  put(res / "__resource.lua", "");
  put(res / "a.bak", "x\n");
  put(res / "a.kestravon-new.bak", "x\n");
  put(res / "b.lua.kestravon-new.kestravon-new", "y\n");

  const KeyedObject list = scan_ok();
  ASSERT_EQ(list["total"], 2);
  // Entry order is not assumed, so the loop branches on rel_path.
  for (const KeyedObject& e : list["conflicts"]) {
    SCOPED_TRACE(e["new_path"].get<std::string>());
    EXPECT_EQ(e["script_slug"], "r");
    if (e["rel_path"] == "a.bak") {
      EXPECT_EQ(e["diff_count"], 0);
    } else {
      EXPECT_EQ(e["rel_path"], "b.lua");
      EXPECT_EQ(e["original_content"], "(original file not found)");
    }
  }
}

// The only manifest is in resources itself, so it owns the conflict. The slug is "resources" and
// rel_path keeps the "plain/" folder.
TEST_F(ConflictScanTest, ResourcesFolderItselfIsTheLastOwnerTried) {
  put(resources() / "fxmanifest.lua", "");
  put(resources() / "plain" / "c.lua.kestravon-new", "z");

  const KeyedObject list = scan_ok();
  ASSERT_EQ(list["total"], 1);
  EXPECT_EQ(list["conflicts"][0]["script_slug"], "resources");
  EXPECT_EQ(list["conflicts"][0]["rel_path"], "plain/c.lua");
}

// at1 is written in resources and each later file one folder deeper. at9 lands at depth nine, so
// exactly 8 files are listed.
TEST_F(ConflictScanTest, WalkStopsAtDepthEight) {
  fs::path deep = resources();
  for (int depth = 1; depth <= 8; ++depth) {
    put(deep / ("at" + std::to_string(depth) + ".lua.kestravon-new"), "n");
    deep /= "d" + std::to_string(depth);
  }
  put(deep / "at9.lua.kestravon-new", "n");

  const KeyedObject list = scan_ok();
  ASSERT_EQ(list["total"], 8);
  for (const KeyedObject& e : list["conflicts"]) {
    EXPECT_EQ(e["new_path"].get<std::string>().find("at9"), std::string::npos);
  }
}

// Invalid UTF-8 on both sides gives the same placeholder text and a diff count of 0. The sizes are
// still the files' byte counts.
TEST_F(ConflictScanTest, UnreadableTextsGetThePlaceholderAndKeepTheirSize) {
  const fs::path res = resources() / "r";
  put(res / "fxmanifest.lua", "");
  put(res / "bin.lua", std::string("\xff\xfe", 2));
  put(res / "bin.lua.kestravon-new", std::string("ok\xc3", 3));

  const KeyedObject list = scan_ok();
  ASSERT_EQ(list["total"], 1);
  const KeyedObject& e = list["conflicts"][0];
  EXPECT_EQ(e["original_content"], "(binary or unreadable)");
  EXPECT_EQ(e["new_content"], "(binary or unreadable)");
  EXPECT_EQ(e["original_size"], 2);
  EXPECT_EQ(e["new_size"], 3);
  EXPECT_EQ(e["diff_count"], 0);
}

// A folder named like a conflict, a file symlink with the suffix, and a folder symlink that leads
// to a conflict outside resources: none of them is listed.
TEST_F(ConflictScanTest, LinksAndFoldersNamedLikeConflictsAreNotListed) {
  const fs::path res = resources() / "r";
  put(res / "fxmanifest.lua", "");
  put(res / "real.lua", "r");
  fs::create_directories(res / "folder.kestravon-new");
  fs::create_symlink(res / "real.lua", res / "link.lua.kestravon-new");
  fs::create_directories(scratch_.path() / "elsewhere");
  put(scratch_.path() / "elsewhere" / "far.lua.kestravon-new", "f");
  fs::create_directory_symlink(scratch_.path() / "elsewhere", resources() / "linked");

  EXPECT_EQ(scan_ok()["total"], 0);
}

TEST_F(ConflictScanTest, UnresolvableServerFolderFailsWithItsMessage) {
  auto list = scan_conflicts((scratch_.path() / "missing").string());
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error(), "Directory does not exist");
}

// One conflict pair in a scratch folder.
class ResolveConflictTest : public ::testing::Test {
 protected:
  // The settings folder, which holds the server lock, inside the scratch folder.
  ResolveConflictTest() { env_.set("APPDATA", (scratch_.path() / "appdata").string()); }
  // Tests that loop call SetUp again, because every successful action removes the conflict file.
  void SetUp() override {
    put(local(), "mine\n");
    put(conflict(), "theirs\n");
  }
  fs::path dir() const { return scratch_.path() / "res"; }
  fs::path local() const { return dir() / "config.lua"; }
  fs::path conflict() const { return dir() / "config.lua.kestravon-new"; }

  // merged defaults to none, which only the merge action refuses.
  std::expected<std::string, std::string> resolve(const std::string& action,
                                                  std::optional<std::string> merged = std::nullopt) {
    return resolve_conflict(local().string(), conflict().string(), action, merged);
  }

  test::ScratchDir scratch_;
  test::ScopedEnv env_;
};

TEST_F(ResolveConflictTest, EachActionSettlesThePairAndRemovesTheConflictFile) {
  struct Case {
    const char* action;
    std::optional<std::string> merged;
    const char* message;
    const char* local_after;
  };
  // keep_mine ignores any merged text. An empty merged text is written as an empty file, not
  // refused as missing.
  const Case cases[] = {
      {"keep_mine", std::nullopt, "Kept your version — conflict file removed", "mine\n"},
      {"keep_mine", "ignored", "Kept your version — conflict file removed", "mine\n"},
      {"accept_new", std::nullopt, "Accepted developer version — original replaced", "theirs\n"},
      {"merge", "merged\n", "Merged content written — conflict resolved", "merged\n"},
      {"merge", "", "Merged content written — conflict resolved", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.merged.value_or("(none)"));
    SetUp();
    auto reply = resolve(c.action, c.merged);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, c.message);
    EXPECT_EQ(test::read_text(local()), c.local_after);
    EXPECT_FALSE(fs::exists(conflict()));

    // The repeated call fails because the conflict file is gone, whichever action ran.
    auto again = resolve(c.action, c.merged);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "Conflict file not found — may have already been resolved");
  }
}

// Each refusal must leave both files byte for byte as SetUp wrote them.
TEST_F(ResolveConflictTest, RefusalsTouchNothing) {
  struct Case {
    const char* action;
    std::optional<std::string> merged;
    const char* message;
  };
  const Case cases[] = {
      {"merge", std::nullopt, "No merged content provided"},
      {"overwrite", std::nullopt, "Unknown action: overwrite"},
      {"", std::nullopt, "Unknown action: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    auto reply = resolve(c.action, c.merged);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), c.message);
    EXPECT_EQ(test::read_text(local()), "mine\n");
    EXPECT_EQ(test::read_text(conflict()), "theirs\n");
  }
}

// The missing conflict file is reported even though "no_such_action" would otherwise be refused as
// unknown. That shows the existence check comes first.
TEST_F(ResolveConflictTest, MissingConflictFileIsReportedBeforeTheAction) {
  fs::remove(conflict());
  auto reply = resolve("no_such_action");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Conflict file not found — may have already been resolved");
}

// accept_new does not require the owner's file to exist.
TEST_F(ResolveConflictTest, AcceptNewCreatesAMissingLocalFile) {
  fs::remove(local());
  auto reply = resolve("accept_new");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(test::read_text(local()), "theirs\n");
}

// A pair must be the same folder and the owner's name plus the suffix, as written. "climbs back"
// names the right file through "..", yet it is still refused.
TEST_F(ResolveConflictTest, PathsThatAreNoPairAreRefused) {
  put(scratch_.path() / "other" / "config.lua", "other\n");
  put(dir() / "sub" / "config.lua", "sub\n");
  const std::string c = conflict().string();
  struct Case {
    const char* name;
    std::string original;
    std::string conflict;
  };
  const Case cases[] = {
      {"other folder", (scratch_.path() / "other" / "config.lua").string(), c},
      {"subfolder", (dir() / "sub" / "config.lua").string(), c},
      {"no suffix", local().string(), local().string()},
      {"other name", (dir() / "config.lux").string(), c},
      {"conflict as original", c, c},
      {"climbs out", (dir() / "sub" / ".." / ".." / "other" / "config.lua").string(),
       (dir() / "sub" / ".." / "config.lua.kestravon-new").string()},
      {"climbs back", (dir() / "sub" / ".." / "config.lua").string(), c},
      {"bare suffix", (dir() / "").string(), (dir() / ".kestravon-new").string()},
      // Cut at the NUL, both would name the owner's file.
      {"NUL byte", local().string() + std::string("\0/config.lua", 12),
       local().string() + std::string("\0/config.lua.kestravon-new", 26)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (const char* action : {"keep_mine", "accept_new", "merge"}) {
      // A merged text is always given, so merge cannot be refused for missing content before the
      // pair is checked.
      auto reply = resolve_conflict(k.original, k.conflict, action, std::string("merged"));
      ASSERT_FALSE(reply.has_value());
      EXPECT_NE(reply.error().find("not a conflict pair"), std::string::npos) << reply.error();
    }
  }
  // After all refusals, none of the four files has changed.
  EXPECT_EQ(test::read_text(local()), "mine\n");
  EXPECT_EQ(test::read_text(conflict()), "theirs\n");
  EXPECT_EQ(test::read_text(scratch_.path() / "other" / "config.lua"), "other\n");
  EXPECT_EQ(test::read_text(dir() / "sub" / "config.lua"), "sub\n");
}

TEST_F(ResolveConflictTest, NameWithoutExtensionPairsWithTheRealFile) {
  put(dir() / "Makefile", "all:\n");
  put(dir() / "Makefile..kestravon-new", "all: x\n");
  const std::string conflict_path = (dir() / "Makefile..kestravon-new").string();

  // "Makefile." is not the owner of the doubled-dot name, and nothing may be created under that
  // name.
  auto wrong = resolve_conflict((dir() / "Makefile.").string(), conflict_path, "accept_new", std::nullopt);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_FALSE(fs::exists(dir() / "Makefile."));

  auto reply = resolve_conflict((dir() / "Makefile").string(), conflict_path, "accept_new", std::nullopt);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(test::read_text(dir() / "Makefile"), "all: x\n");
  EXPECT_FALSE(fs::exists(conflict_path));
}

TEST_F(ResolveConflictTest, FailedStepsNameTheStepAndKeepTheConflictFile) {
  fs::remove(local());
  // With a folder in the owner's place, the write step of accept_new and merge has to fail.
  fs::create_directories(local());  // the local name is taken by a folder
  struct Case {
    const char* action;
    const char* prefix;
  };
  const Case cases[] = {
      {"accept_new", "Failed to replace original: "},
      {"merge", "Failed to write merged content: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    auto reply = resolve(c.action, std::string("merged"));
    ASSERT_FALSE(reply.has_value());
    // rfind with position 0 is a starts-with test. The size check requires some reason text after
    // the prefix.
    EXPECT_EQ(reply.error().rfind(c.prefix, 0), 0u) << reply.error();
    EXPECT_GT(reply.error().size(), std::string(c.prefix).size());
    EXPECT_TRUE(fs::exists(conflict()));
  }
}

TEST_F(ResolveConflictTest, AFailedWriteKeepsTheOwnersFile) {
  // A file-size limit below the new text makes every write of it fail, as a full disk would.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const char* actions[] = {"accept_new", "merge"};
  for (const char* action : actions) {
    SCOPED_TRACE(action);
    rlimit tight = old_limit;
    // A limit of 4 bytes is below both "theirs\n" (7 bytes) and the merged text, so either write
    // fails.
    tight.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    auto reply = resolve(action, std::string("a merged text longer than the limit\n"));
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_FALSE(reply.has_value());
    // The owner's file still reads "mine\n", so the failed write did not truncate or replace it.
    EXPECT_EQ(test::read_text(local()), "mine\n");
    EXPECT_TRUE(fs::exists(conflict()));
  }
  std::signal(SIGXFSZ, old_handler);
}

TEST_F(ResolveConflictTest, AConflictFileTheRunnerMayNotRemoveFailsBeforeTheOwnersFileIsTouched) {
  // In a sticky folder a file can be removed only by its owner, the folder's owner or root. The
  // owner's file goes to nobody while the conflict file stays root's, so removing the conflict
  // file must fail before the owner's file is written.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to own the conflict file as another user";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  // A shared folder with the sticky bit: the owner's file is the runner's,
  // the conflict file another account's.
  fs::create_directories(scratch_.path() / "appdata");
  // Others get read and traverse rights on the scratch folder so the other account can reach
  // dir().
  fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir(), fs::perms::all | fs::perms::sticky_bit);
  ASSERT_EQ(::chown(local().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  test::as_ordinary_user(scratch_.path() / "appdata", [&] {
    for (const char* action : {"accept_new", "merge"}) {
      SCOPED_TRACE(action);
      auto reply = resolve(action, std::string("merged\n"));
      ASSERT_FALSE(reply.has_value());
      EXPECT_EQ(reply.error(), "Failed to remove .kestravon-new: Operation not permitted");
      EXPECT_EQ(test::read_text(local()), "mine\n");
      EXPECT_EQ(test::read_text(conflict()), "theirs\n");
    }
  });
}

TEST_F(ResolveConflictTest, AFolderThatRefusesChangesFailsBeforeTheOwnersFileIsTouched) {
  // The files stay writable; only their folder refuses new names and removals.
  fs::permissions(dir(), fs::perms::owner_write, fs::perm_options::remove);
  struct Case {
    const char* action;
    const char* error;
  };
  // Without write permission on the folder, keep_mine fails at the removal, while accept_new and
  // merge fail at their write step even though config.lua itself stays writable.
  const Case cases[] = {
      {"keep_mine", "Failed to remove .kestravon-new: Permission denied"},
      {"accept_new", "Failed to replace original: Permission denied"},
      {"merge", "Failed to write merged content: Permission denied"},
  };
  test::as_ordinary_user(scratch_.path(), [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.action);
      auto reply = resolve(c.action, std::string("merged\n"));
      ASSERT_FALSE(reply.has_value());
      EXPECT_EQ(reply.error(), c.error);
      EXPECT_EQ(test::read_text(local()), "mine\n");
      EXPECT_EQ(test::read_text(conflict()), "theirs\n");
    }
  });
  // Owner write is given back to the folder so the files in it can be removed again.
  fs::permissions(dir(), fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace kestravon
