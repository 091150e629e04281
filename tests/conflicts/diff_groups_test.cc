#include "conflicts/diff_groups.h"

#include <gtest/gtest.h>

#include <string>

namespace kestravon {
namespace {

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
  return config_diff_reply("res/config.lua", local, zip).dump();
}

TEST(ConfigDiffReply, GroupsRunsAndCountsChanges) {
  struct Case {
    const char* name;
    std::string local;
    std::string zip;
    std::string json;
  };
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

}  // namespace
}  // namespace kestravon
