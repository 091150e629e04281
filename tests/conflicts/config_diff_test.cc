/*
 * Tests read_config_diff and read_config_diff_compact against a scratch server folder that holds
 * one installed resource and an update zip built by each test. Before each test the fixture puts a
 * manifest and the three-line config "a\nb\nc\n" into server/resources/[cat]/myres. Each test then
 * writes update.zip, calls diff(), and compares either the reply's compact JSON text or the exact
 * error string. diff() reads the archive at call time, so write_archive must run first whenever a
 * test changes the archive.
 */
#include "conflicts/config_diff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_dir.h"
#include "support/zip_writer.h"
#include "zip_ops/analyze.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;

class ReadConfigDiff : public ::testing::Test {
 protected:
  // The installed config "a\nb\nc\n" is the baseline for every diff unless a test overwrites it
  // with put.
  void SetUp() override {
    stdfs::create_directories(installed());
    put(installed() / "fxmanifest.lua", "fx_version 'cerulean'\n");
    put(installed() / "config.lua", "a\nb\nc\n");
  }

  stdfs::path server() const { return scratch_.path() / "server"; }
  // The resource sits under a bracketed "[cat]" folder, so a lookup that only checks direct
  // children of resources would not find it.
  stdfs::path installed() const { return server() / "resources" / "[cat]" / "myres"; }
  stdfs::path zip() const { return scratch_.path() / "update.zip"; }

  // Binary mode keeps "\r\n", NUL and invalid UTF-8 bytes exactly as given.
  static void put(const stdfs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  // The folder defaults to the installed resource's name, so passing another folder gives an
  // archive with no installed counterpart. The config entry is deflated, so each read has to
  // decompress it.
  void write_archive(const std::string& config_text, const std::string& folder = "myres") const {
    test::ZipWriter()
        .add_file(folder + "/fxmanifest.lua", "fx_version 'cerulean'\n")
        .add_file(folder + "/config.lua", config_text, test::ZipMethod::Deflate)
        .write(zip());
  }

  // On success the reply becomes its dump() text and on failure its error string, so one EXPECT_EQ
  // checks either the whole JSON or the whole message.
  std::expected<std::string, std::string> diff(const std::string& file_path) const {
    auto reply = read_config_diff(server().string(), zip().string(), file_path);
    if (!reply) return std::unexpected(reply.error());
    return reply->dump();
  }

 private:
  test::ScratchDir scratch_;
};

TEST_F(ReadConfigDiff, FindsTheInstalledCopyByResourceFolderOrDetectedScript) {
  write_archive("a\nx\nc\n");
  // Local a,b,c against zip a,x,c gives an equal run, one replace of b by x, and another equal
  // run, so change_count is 1. Keys appear in byte order.
  const std::string operations =
      R"("local_line_count":3,"operations":[{"lines":[{"local_num":1,"text":"a","zip_num":1}],"type":"equal"},)"
      R"({"local_lines":[{"num":2,"text":"b"}],"type":"replace","zip_lines":[{"num":2,"text":"x"}]},)"
      R"({"lines":[{"local_num":3,"text":"c","zip_num":3}],"type":"equal"}],"zip_line_count":3})";
  EXPECT_EQ(diff("myres/config.lua"), R"({"change_count":1,"file_path":"myres/config.lua",)" + operations);
  // A bare file name finds the same installed copy, and only file_path changes, because it echoes
  // the path as given.
  EXPECT_EQ(diff("config.lua"), R"({"change_count":1,"file_path":"config.lua",)" + operations);
}

// Nothing named new.lua is installed, so the local side counts 0 lines. Both zip lines form one
// insert and change_count is 2, even though "p\nq" has no final newline.
TEST_F(ReadConfigDiff, MissingInstalledCopyIsAllInserted) {
  test::ZipWriter().add_file("myres/fxmanifest.lua", "x").add_file("myres/new.lua", "p\nq").write(zip());
  EXPECT_EQ(diff("myres/new.lua"),
            R"({"change_count":2,"file_path":"myres/new.lua","local_line_count":0,"operations":[)"
            R"({"type":"insert","zip_lines":[{"num":1,"text":"p"},{"num":2,"text":"q"}]}],"zip_line_count":2})");
}

// The boundary is exact: a NUL at index 511, the 512th byte, makes the file binary, but one at
// index 512 does not. Invalid UTF-8 also counts as binary.
TEST_F(ReadConfigDiff, ZeroByteInTheFirst512BytesOfEitherSideIsBinary) {
  std::string nul_at_512(600, 'x');
  nul_at_512[511] = '\0';
  std::string nul_at_513(600, 'x');
  nul_at_513[512] = '\0';
  struct Case {
    const char* name;
    std::string local;
    std::string zip;
    bool binary;
  };
  const Case cases[] = {
      {"local 512th", nul_at_512, "a\n", true},      {"local 513th", nul_at_513, "a\n", false},
      {"zip 512th", "a\n", nul_at_512, true},        {"zip 513th", "a\n", nul_at_513, false},
      {"local not utf-8", "caf\xe9\n", "a\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rewrites both the installed copy and the archive, so nothing carries over from the
    // previous case.
    put(installed() / "config.lua", c.local);
    write_archive(c.zip);
    const auto reply = diff("myres/config.lua");
    if (c.binary) {
      EXPECT_EQ(reply, std::unexpected(std::string("Binary file - cannot display diff")));
    } else {
      EXPECT_TRUE(reply.has_value()) << reply.error();
    }
  }
}

TEST_F(ReadConfigDiff, Failures) {
  // An archive folder with no installed resource of that name cannot be matched to anything on the
  // server.
  write_archive("a\n", "otherres");
  EXPECT_EQ(diff("otherres/config.lua"),
            std::unexpected(std::string("Cannot locate script on server for path: otherres/config.lua")));

  // The archive is rewritten with myres, so the next failure comes from the missing entry and not
  // from the missing resource.
  write_archive("a\n");
  EXPECT_EQ(diff("myres/absent.lua"), std::unexpected(std::string("File 'myres/absent.lua' not found in ZIP")));

  EXPECT_FALSE(read_config_diff((server() / "nothing").string(), zip().string(), "myres/config.lua").has_value());
  const auto no_zip = read_config_diff(server().string(), (server() / "none.zip").string(), "myres/config.lua");
  ASSERT_FALSE(no_zip.has_value());
  // A missing zip yields the same error that analyze_zip gives for that path.
  EXPECT_EQ(no_zip.error(), analyze_zip((server() / "none.zip").string()).error());
}

TEST_F(ReadConfigDiff, CompactReplyIsTheObjectsCompactText) {
  // The texts mix CRLF, quotes, a tab and a control byte. The paths cover both successes and both
  // kinds of failure.
  put(installed() / "config.lua", "a\r\n\"b\"\nc\td\n");
  write_archive("a\n\"b\"\ne\x01\n");
  for (const char* path : {"myres/config.lua", "config.lua", "myres/absent.lua", "otherres/config.lua"}) {
    SCOPED_TRACE(path);
    const auto tree = read_config_diff(server().string(), zip().string(), path);
    const auto compact = read_config_diff_compact(server().string(), zip().string(), path);
    // ASSERT here stops the case before *compact is read when only one side succeeded.
    ASSERT_EQ(compact.has_value(), tree.has_value());
    if (tree) {
      EXPECT_EQ(*compact, write_compact(*tree));
    } else {
      EXPECT_EQ(compact.error(), tree.error());
    }
  }
}

}  // namespace
}  // namespace kestravon
