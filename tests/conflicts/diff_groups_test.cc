/*
 * Tests diff_groups' line counting, its display trimming and config_diff_reply, the JSON reply
 * that groups a line diff into equal, insert, delete and replace operations with 1-based line
 * numbers on each side. Replies are compared as compact text, so key order and every number must
 * match exactly. Three routes to that text must give the same bytes: write_compact of the tree,
 * append_config_diff_reply into a string, and write_config_diff_reply through a ReplyWriter in
 * chunks.
 */
#include "conflicts/diff_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "lib/json_forms.h"

namespace kestravon {
namespace {

// Only "\n" ends a line, plus one more line for a nonempty unended tail. A lone "\r" never ends
// one, so "a\rb\rc\r" counts 1 line.
TEST(CountLines, CountsLineFeedsAndAnUnendedTail) {
  struct Case {
    const char* text;
    std::uint64_t lines;
  };
  const Case cases[] = {
      {"", 0}, {"a", 1}, {"a\n", 1}, {"a\nb", 2}, {"\n\n", 2}, {"a\r\nb\r\n", 2}, {"a\rb\rc\r", 1}, {"\r", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(count_lines(c.text), c.lines);
  }
}

// "a\r\r\n" loses its "\n" first and then both "\r"s, leaving "a".
TEST(DisplayText, DropsLineFeedsThenCarriageReturns) {
  EXPECT_EQ(display_text("a\r\n"), "a");
  EXPECT_EQ(display_text("a\r"), "a");
  EXPECT_EQ(display_text("a\n\n"), "a");
  EXPECT_EQ(display_text("a\r\r\n"), "a");
  EXPECT_EQ(display_text("a\n\r"), "a\n");  // only trailing "\r"s go after the "\n"s
  EXPECT_EQ(display_text("\r\n"), "");
}

// The reply as compact JSON, so key order and every number are checked.
std::string reply(std::string_view local, std::string_view zip) {
  // dump() gives compact text with keys in byte order, so the whole reply is compared as one
  // string.
  return config_diff_reply("res/config.lua", local, zip).dump();
}

TEST(ConfigDiffReply, GroupsRunsAndCountsChanges) {
  struct Case {
    const char* name;
    std::string local;
    std::string zip;
    std::string json;
  };
  // In "crlf against lf" the lines differ in their kept endings but display the same, so both
  // become one replace with change_count 2. In "lone cr" the operations number two lines on each
  // side, because the diff cuts at a lone "\r", while each line count stays 1 as count_lines
  // gives.
  const Case cases[] = {
      {"both empty", "", "",
       R"({"change_count":0,"file_path":"res/config.lua","local_line_count":0,"operations":[],"zip_line_count":0})"},
      {"equal", "a\nb\n", "a\nb\n",
       R"({"change_count":0,"file_path":"res/config.lua","local_line_count":2,"operations":[{"lines":[)"
       R"({"local_num":1,"text":"a","zip_num":1},{"local_num":2,"text":"b","zip_num":2}],"type":"equal"}],)"
       R"("zip_line_count":2})"},
      {"one line changed in the middle", "a\nb\nc\n", "a\nx\nc\n",
       R"({"change_count":1,"file_path":"res/config.lua","local_line_count":3,"operations":[)"
       R"({"lines":[{"local_num":1,"text":"a","zip_num":1}],"type":"equal"},)"
       R"({"local_lines":[{"num":2,"text":"b"}],"type":"replace","zip_lines":[{"num":2,"text":"x"}]},)"
       R"({"lines":[{"local_num":3,"text":"c","zip_num":3}],"type":"equal"}],"zip_line_count":3})"},
      {"two lines become one", "a\nb\nc\nd\n", "a\nx\nd\n",
       R"({"change_count":2,"file_path":"res/config.lua","local_line_count":4,"operations":[)"
       R"({"lines":[{"local_num":1,"text":"a","zip_num":1}],"type":"equal"},)"
       R"({"local_lines":[{"num":2,"text":"b"},{"num":3,"text":"c"}],"type":"replace","zip_lines":[{"num":2,"text":"x"}]},)"
       R"({"lines":[{"local_num":4,"text":"d","zip_num":3}],"type":"equal"}],"zip_line_count":3})"},
      {"missing local copy", "", "a\nb",
       R"({"change_count":2,"file_path":"res/config.lua","local_line_count":0,"operations":[)"
       R"({"type":"insert","zip_lines":[{"num":1,"text":"a"},{"num":2,"text":"b"}]}],"zip_line_count":2})"},
      {"deleted tail", "a\nb\n", "a\n",
       R"({"change_count":1,"file_path":"res/config.lua","local_line_count":2,"operations":[)"
       R"({"lines":[{"local_num":1,"text":"a","zip_num":1}],"type":"equal"},)"
       R"({"local_lines":[{"num":2,"text":"b"}],"type":"delete"}],"zip_line_count":1})"},
      {"crlf against lf differs everywhere but reads the same", "a\r\nb\r\n", "a\nb\n",
       R"({"change_count":2,"file_path":"res/config.lua","local_line_count":2,"operations":[)"
       R"({"local_lines":[{"num":1,"text":"a"},{"num":2,"text":"b"}],"type":"replace",)"
       R"("zip_lines":[{"num":1,"text":"a"},{"num":2,"text":"b"}]}],"zip_line_count":2})"},
      {"final line ending on one side only", "a\nb\n", "a\nb",
       R"({"change_count":1,"file_path":"res/config.lua","local_line_count":2,"operations":[)"
       R"({"lines":[{"local_num":1,"text":"a","zip_num":1}],"type":"equal"},)"
       R"({"local_lines":[{"num":2,"text":"b"}],"type":"replace","zip_lines":[{"num":2,"text":"b"}]}],)"
       R"("zip_line_count":2})"},
      {"lone cr lines diff apart but count as one", "a\rb\r", "a\rc\r",
       R"({"change_count":1,"file_path":"res/config.lua","local_line_count":1,"operations":[)"
       R"({"lines":[{"local_num":1,"text":"a","zip_num":1}],"type":"equal"},)"
       R"({"local_lines":[{"num":2,"text":"b"}],"type":"replace","zip_lines":[{"num":2,"text":"c"}]}],)"
       R"("zip_line_count":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reply(c.local, c.zip), c.json);
  }
}

// Records what the reply writer hands on.
class RecordingWriter final : public ReplyWriter {
 public:
  // Counts the pieces, keeps the largest piece size and joins all the bytes, so a test can check
  // both the content and the chunking.
  void write(std::string_view bytes) override {
    ++pieces;
    largest = std::max(largest, bytes.size());
    all += bytes;
  }
  std::size_t pieces = 0;
  std::size_t largest = 0;
  std::string all;
};

// The streamed reply must be the tree's compact text byte for byte: key
// order at every level, escapes, U+FFFD for invalid UTF-8, every number;
// also when it is handed on in chunks (small ones here, so that the large
// cases span many).
TEST(ConfigDiffReply, StreamedBytesAreTheTreesCompactText) {
  // 3000 lines produce a reply long enough to span many 64-byte chunks.
  std::string long_equal;
  for (int i = 0; i < 3000; ++i)
    long_equal += "Config.Value[" + std::to_string(i) + "] = " + std::to_string(i * 7) + "\n";
  std::string long_changed = long_equal;
  // "[1500]" becomes "[x]\r\n\t", which splits one line into a CRLF line and a tab-led line, so
  // long equal runs surround a change. The unended tail changes the last line as well.
  long_changed.replace(long_changed.find("[1500]"), 6, "[x]\r\n\t");
  long_changed += "tail without ending";
  struct Case {
    const char* name;
    std::string path;
    std::string local;
    std::string zip;
  };
  const Case cases[] = {
      {"both empty", "c.lua", "", ""},
      {"empty local", "c.lua", "", "a\nb"},
      {"empty zip", "c.lua", "a\nb\n", ""},
      {"quotes, backslashes, solidus", R"(res\"q"/c.lua)", "say \"hi\" \\ /x\n", "say 'hi' \\\\ /x\n"},
      {"control characters", "c.lua", std::string("\x01\x1f\b\f\t\x7f\x00z\n", 9), "\x02\v\x1b\n"},
      {"invalid utf-8", "caf\xe9.lua", "ok \xff\xfe\n\xc3\ncut \xe2\x82\n",
       "over \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80\n"},
      {"valid non-ascii", "é.lua", "caf\xc3\xa9 \xf0\x9f\x98\x80\n", "caf\xc3\xa9\n"},
      {"crlf against lf", "c.lua", "a\r\nb\r\n", "a\nb\n"},
      {"lone cr and doubled endings", "c.lua", "a\rb\r\r\n\n\n", "a\rc\n\r\n"},
      {"no final newline", "c.lua", "a\nb", "a\nb\nc"},
      {"insert then delete", "c.lua", "a\nb\nc\n", "x\na\nc\ny\n"},
      {"large equal runs", "c.lua", long_equal, long_changed},
      {"large equal", "c.lua", long_equal, long_equal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = write_compact(config_diff_reply(c.path, c.local, c.zip));
    // The prefix must survive unchanged, which shows the append adds to the end without clearing
    // the string.
    std::string streamed = "prefix:";
    append_config_diff_reply(streamed, c.path, c.local, c.zip);
    EXPECT_EQ(streamed, "prefix:" + expected);
    for (const std::size_t chunk : {std::size_t{64}, kReplyChunkBytes}) {
      SCOPED_TRACE("chunk " + std::to_string(chunk));
      RecordingWriter writer;
      write_config_diff_reply(writer, c.path, c.local, c.zip, chunk);
      EXPECT_EQ(writer.all, expected);
      // The writer needs at least the ceiling of size over chunk pieces; for example, 130 bytes at
      // 64 per chunk need 3.
      EXPECT_GE(writer.pieces, (expected.size() + chunk - 1) / chunk);
      // No piece may be larger than the chunk size.
      EXPECT_LE(writer.largest, chunk);
    }
  }
}

}  // namespace
}  // namespace kestravon
