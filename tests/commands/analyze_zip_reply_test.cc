// analyze_zip through the command handler: the reply bytes the page receives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "commands/invoke_handler.h"
#include "support/scratch_dir.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

using nlohmann::json;

// Sends analyze_zip with the payload {"zipPath": path}. It flags a missing reply, then returns a
// default Reply, so the caller's check on resolved fails instead of reading an empty optional.
Reply analyze(const std::string& zip_path) {
  auto reply = invoke_handler("analyze_zip", Payload(json{{"zipPath", zip_path}}));
  EXPECT_TRUE(reply);
  return reply.value_or(Reply{});
}

TEST(AnalyzeZipReply, AnswersTheRecordByteForByte) {
  test::ScratchDir dir;
  const std::string zip = (dir.path() / "my.pack.zip").string();
  test::ZipEntrySpec odd;
  // The byte 0xE9 on its own is not valid UTF-8, even with the UTF-8 flag set. The expected reply
  // shows it as U+FFFD (EF BF BD), and the quotes come back JSON-escaped.
  odd.name = "myscript/caf\xE9 \"q\".lua";
  odd.utf8_flag = true;
  // Content starting with "CFX" puts the file in the Escrow category; this one is 4 bytes long.
  odd.content = "CFX\x01";
  // The folder entry is not counted, so total_files is 4. total_size is 22 + 12 + 16 + 4 = 54.
  // Paths are reported with the "myscript/" root removed.
  test::ZipWriter()
      .add_folder("myscript/")
      .add_file("myscript/fxmanifest.lua", "fx_version 'cerulean'\n", test::ZipMethod::Deflate)
      .add_file("myscript/config/settings.lua", "Config = {}\n")
      .add_file("myscript/sql/install.sql", "CREATE TABLE x;\n")
      .add(odd)
      .write(zip);
  const Reply reply = analyze(zip);
  ASSERT_TRUE(reply.resolved) << reply.body;
  // zip_path is escaped with json::dump, so a scratch path holding quotes or backslashes still
  // matches. Keys are compared in the exact order the reply writes them.
  EXPECT_EQ(reply.body,
            "{\"zip_path\":" + json(zip).dump() +
                ",\"detected_script\":\"myscript\",\"total_files\":4,\"total_size\":54,\"files\":["
                "{\"path\":\"fxmanifest.lua\",\"size\":22,\"category\":\"Manifest\"},"
                "{\"path\":\"config/settings.lua\",\"size\":12,\"category\":\"Config\"},"
                "{\"path\":\"sql/install.sql\",\"size\":16,\"category\":\"Sql\"},"
                "{\"path\":\"caf\xEF\xBF\xBD \\\"q\\\".lua\",\"size\":4,\"category\":\"Escrow\"}],"
                "\"config_files\":[\"config/settings.lua\"],\"escrow_files\":[\"caf\xEF\xBF\xBD \\\"q\\\".lua\"],"
                "\"sql_files\":[\"sql/install.sql\"],\"regular_files\":[],\"has_fxmanifest\":true,"
                "\"root_folder\":\"myscript\",\"resource_folders\":[\"myscript\"]}");
}

// An archive with no members still resolves. detected_script falls back to the archive's file
// stem, "update", and root_folder is null.
TEST(AnalyzeZipReply, EmptyArchiveAndFailures) {
  test::ScratchDir dir;
  const std::string empty = (dir.path() / "update.zip").string();
  test::ZipWriter().write(empty);
  const Reply none = analyze(empty);
  ASSERT_TRUE(none.resolved) << none.body;
  EXPECT_EQ(none.body, "{\"zip_path\":" + json(empty).dump() +
                           ",\"detected_script\":\"update\",\"total_files\":0,\"total_size\":0,\"files\":[],"
                           "\"config_files\":[],\"escrow_files\":[],\"sql_files\":[],\"regular_files\":[],"
                           "\"has_fxmanifest\":false,\"root_folder\":null,\"resource_folders\":[]}");

  test::ZipEntrySpec secret;
  secret.name = "res/a.lua";
  // An encrypted member makes the whole command fail, not just skip that member.
  secret.encrypted = true;
  const std::string locked = (dir.path() / "locked.zip").string();
  test::ZipWriter().add(secret).write(locked);
  // A file that is not a ZIP fails at the central-directory lookup.
  test::write_bytes(dir.path() / "text.zip", "plain text");
  // Only a regular file is read: a pipe must not stall the command, nor a
  // device feed it without end.
  const std::string pipe = (dir.path() / "pipe.zip").string();
  // Creating the FIFO with no writer would block a plain open. The expected refusal shows it is
  // rejected as not a regular file before that can happen.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* body;
  } cases[] = {
      {locked, "\"Error reading ZIP entry: unsupported Zip archive: Password required to decrypt file\""},
      {(dir.path() / "text.zip").string(),
       "\"Invalid ZIP file: invalid Zip archive: Could not find central directory end\""},
      {(dir.path() / "absent.zip").string(), "\"Cannot open ZIP file: No such file or directory\""},
      {pipe, "\"Cannot open ZIP file: Not a regular file\""},
      {"/dev/zero", "\"Cannot open ZIP file: Not a regular file\""},
      {dir.path().string(), "\"Cannot open ZIP file: Is a directory\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Reply reply = analyze(c.path);
    // Failures come back unresolved, with the message as a JSON string body.
    EXPECT_FALSE(reply.resolved);
    EXPECT_EQ(reply.body, c.body);
  }
}

TEST(AnalyzeZipReply, ManyMembersComeInMemberOrderByteForByte) {
  // Enough members to be read on several threads; names with non-ASCII text
  // and characters to escape; plain and encrypted Lua files.
  test::ScratchDir dir;
  // Enough members that the reader splits them over several threads, yet the reply must keep
  // member order.
  constexpr int kMembers = 2600;
  test::ZipWriter writer;
  std::string files, escrow, regular;
  std::uint64_t total = 0;
  for (int k = 0; k < kMembers; ++k) {
    test::ZipEntrySpec spec;
    const std::string n = std::to_string(k);
    // Even members get a valid UTF-8 é (C3 A9) plus quotes to escape; odd members get a plain
    // name.
    spec.name = "pack/" + n + (k % 2 == 0 ? "/caf\xC3\xA9 \"" + n + "\".lua" : "/x.lua");
    spec.utf8_flag = true;
    // Every third member is stored and the rest are deflated, so both read paths appear among the
    // threads.
    spec.method = k % 3 == 0 ? test::ZipMethod::Stored : test::ZipMethod::Deflate;
    // When k % 4 == 1, the content starts with "CFX" and is 303 bytes, which makes it Escrow.
    // Otherwise it is "print(k)", which is Regular.
    spec.content = k % 4 == 1 ? "CFX" + std::string(300, 'z') : "print(" + n + ")";
    writer.add(spec);
    // The expected path drops "pack/" and writes the quotes already escaped, as they appear in the
    // reply.
    const std::string path = n + (k % 2 == 0 ? "/caf\xC3\xA9 \\\"" + n + "\\\".lua" : "/x.lua");
    const bool encrypted = k % 4 == 1;
    files += std::string(k == 0 ? "" : ",") + "{\"path\":\"" + path +
             "\",\"size\":" + std::to_string(spec.content.size()) + ",\"category\":\"" +
             (encrypted ? "Escrow" : "Regular") + "\"}";
    std::string& list = encrypted ? escrow : regular;
    // A comma goes before every entry except the first in each list.
    list += std::string(list.empty() ? "" : ",") + "\"" + path + "\"";
    total += spec.content.size();
  }
  const std::string zip = (dir.path() / "many.zip").string();
  writer.write(zip);
  const Reply reply = analyze(zip);
  ASSERT_TRUE(reply.resolved) << reply.body;
  // With no fxmanifest, resource_folders is empty, while root_folder is still "pack".
  EXPECT_EQ(reply.body, "{\"zip_path\":" + json(zip).dump() + ",\"detected_script\":\"pack\",\"total_files\":" +
                            std::to_string(kMembers) + ",\"total_size\":" + std::to_string(total) + ",\"files\":[" +
                            files + "],\"config_files\":[],\"escrow_files\":[" + escrow +
                            "],\"sql_files\":[],"
                            "\"regular_files\":[" +
                            regular +
                            "],\"has_fxmanifest\":false,\"root_folder\":\"pack\","
                            "\"resource_folders\":[]}");

  // A member that cannot be opened, after good ones and before another failing one.
  test::ZipEntrySpec locked;
  locked.name = "pack/locked.lua";
  locked.encrypted = true;
  test::ZipEntrySpec unknown;
  unknown.name = "pack/unknown.lua";
  unknown.raw_method = 14;
  // Reuses the same writer, so the two new members follow all 2600 earlier ones in the rewritten
  // archive.
  writer.add(locked).add(unknown).write(zip);
  const Reply failed = analyze(zip);
  EXPECT_FALSE(failed.resolved);
  // The reported error belongs to the locked member, which is the first failure in member order,
  // not whichever thread finishes first.
  EXPECT_EQ(failed.body, "\"Error reading ZIP entry: unsupported Zip archive: Password required to decrypt file\"");
}

}  // namespace
}  // namespace kestravon
