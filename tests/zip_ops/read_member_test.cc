/*
 * Exercises read_zip_file against small archives that ZipWriter builds in a per-test scratch
 * directory. Each test puts its cases in a table and loops over them, and SCOPED_TRACE names the
 * path and prefix so a failure shows which case broke. Success cases require the exact stored
 * bytes, including an empty string for a folder member and all three bytes of a member that holds
 * a NUL. Failure cases compare the whole error text, so any change to read_zip_file's messages
 * must be made here too.
 */
#include "zip_ops/read_member.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

using test::ZipEntrySpec;
using test::ZipWriter;

class ReadZipFileTest : public ::testing::Test {
 protected:
  // Writes the archive to in.zip in the scratch directory and returns its path, so a second call
  // in the same test overwrites the first archive.
  std::string zip_path(const ZipWriter& writer) {
    const auto path = dir_.path() / "in.zip";
    writer.write(path);
    return path.string();
  }
  test::ScratchDir dir_;
};

TEST_F(ReadZipFileTest, FindsMembersByFullOrStrippedName) {
  const std::string archive = zip_path(ZipWriter()
                                           .add_file("myscript/config.lua", "wrapped")
                                           .add_file("[cat]/config.lua", "category", test::ZipMethod::Deflate)
                                           .add_file("config.lua", "top")
                                           .add_folder("myscript/cfg/")
                                           .add_file("myscript/[sub]/x.lua", "sub under prefix")
                                           .add_file("win\\path.lua", "backslashes"));
  struct Case {
    const char* file_path;
    std::optional<std::string> prefix;
    std::string content;
  } cases[] = {
      {"config.lua", "myscript", "wrapped"},
      {"config.lua", std::nullopt, "category"},  // [cat]/config.lua strips to it and comes first
      {"myscript/config.lua", std::nullopt, "wrapped"},
      {"cfg", "myscript", ""},  // a folder member answers its (empty) content
      {"x.lua", "myscript", "sub under prefix"},
      {"win/path.lua", std::nullopt, "backslashes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file_path) + " with prefix " + c.prefix.value_or("(none)"));
    auto content = read_zip_file(archive, c.file_path, c.prefix);
    ASSERT_TRUE(content) << content.error();
    EXPECT_EQ(*content, c.content);
  }
}

// Unlike the bracketed [cat] folder, a plain folder such as myscript is not stripped when no
// prefix is given, so this lookup fails with the not-found message.
TEST_F(ReadZipFileTest, WithoutPrefixTheWrappedMemberIsNotFound) {
  const std::string archive = zip_path(ZipWriter().add_file("myscript/config.lua", "wrapped"));
  auto missing = read_zip_file(archive, "config.lua", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "File 'config.lua' not found in ZIP");
}

TEST_F(ReadZipFileTest, Failures) {
  ZipEntrySpec secret;
  secret.name = "res/secret.lua";
  secret.encrypted = true;
  ZipEntrySpec corrupt;
  corrupt.name = "res/corrupt.lua";
  corrupt.content = "text";
  // A stored CRC that does not match the content makes the read fail with the checksum error
  // rather than return the text.
  corrupt.crc_override = 7;
  const std::string archive = zip_path(ZipWriter()
                                           .add(secret)
                                           .add(corrupt)
                                           .add_file("res/bin.lua", "\xFF\xD8\xFF")
                                           .add_file("res/nul.lua", std::string("a\0b", 3)));
  // This file exists but is not an archive, which reaches the Invalid ZIP message; absent.zip is
  // never written, which reaches the Cannot open ZIP message.
  test::write_bytes(dir_.path() / "plain.zip", "not an archive");
  struct Case {
    std::string zip;
    const char* file_path;
    const char* message;
  } cases[] = {
      {archive, "secret.lua", "File 'secret.lua' not found in ZIP"},
      {archive, "corrupt.lua", "Read error: Invalid checksum"},
      {archive, "bin.lua", "Binary file - cannot display diff"},
      {(dir_.path() / "plain.zip").string(), "x",
       "Invalid ZIP: invalid Zip archive: Could not find central directory end"},
      {(dir_.path() / "absent.zip").string(), "x", "Cannot open ZIP: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_path);
    // Every case looks under prefix res, even the two whose archive cannot be opened or parsed at
    // all.
    auto content = read_zip_file(c.zip, c.file_path, std::string("res"));
    ASSERT_FALSE(content);
    EXPECT_EQ(content.error(), c.message);
  }
  // Valid UTF-8 with NUL bytes is text; the caller decides.
  auto nul = read_zip_file(archive, "nul.lua", std::string("res"));
  ASSERT_TRUE(nul) << nul.error();
  EXPECT_EQ(*nul, std::string("a\0b", 3));
}

}  // namespace
}  // namespace kestravon
