#include "conflicts/line_diff.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/tools.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> as_strings(const std::vector<std::string_view>& views) { return {views.begin(), views.end()}; }

TEST(SplitLines, CutsAfterEveryKindOfEndingAndKeepsIt) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"no ending", "abc", {"abc"}},
      {"lf", "a\nb\n", {"a\n", "b\n"}},
      {"crlf", "a\r\nb\r\n", {"a\r\n", "b\r\n"}},
      {"lone cr", "a\rb\rc", {"a\r", "b\r", "c"}},
      {"cr at end", "a\r", {"a\r"}},
      {"cr cr lf", "a\r\r\nb", {"a\r", "\r\n", "b"}},
      {"lf cr", "a\n\rb", {"a\n", "\r", "b"}},
      {"lone crs around a crlf", "a\rb\r\nc\r\r", {"a\r", "b\r\n", "c\r", "\r"}},
      {"empty lines", "\n\n", {"\n", "\n"}},
      {"tail without ending", "a\nb", {"a\n", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(as_strings(split_lines(c.text)), c.lines);
  }
}

// Lines cut one byte at a time: the model for the faster search.
std::vector<std::string> split_by_bytes(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    line += text[i];
    const bool cr_alone = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    if (text[i] == '\n' || cr_alone) lines.push_back(std::exchange(line, {}));
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Random texts of bytes next to "\n" in value (0x0B, 0x8A, 0x09, 0x00, 0xFF)
// and line feeds at every offset within and across eight-byte words, with and
// without "\r" (texts without one take the word-at-a-time path); the count of
// line feeds too.
TEST(SplitLines, MatchesAByteByByteCut) {
  std::mt19937 random(24);
  for (const std::string& alphabet : {std::string("\n\x0b\x8a\x09\x00\xff"
                                                  "ab",
                                                  8),
                                      std::string("\n\x0b\x8a\x00\r"
                                                  "ab",
                                                  7)}) {
    for (int round = 0; round < 3000; ++round) {
      std::string text;
      for (std::size_t n = random() % 40; n > 0; --n) text += alphabet[random() % alphabet.size()];
      ASSERT_EQ(as_strings(split_lines(text)), split_by_bytes(text)) << "round " << round;
      ASSERT_EQ(count_line_feeds(text), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')))
          << "round " << round;
    }
  }
}

// Checks the structural promises of a script: every old line once as equal
// or delete, every new line once as equal or insert, both in order, equal
// lines really equal, deletes before inserts inside a run. Answers the number
// of edits.
std::size_t check_script(std::string_view old_text, std::string_view new_text, const std::vector<LineChange>& script) {
  const auto old_lines = split_lines(old_text);
  const auto new_lines = split_lines(new_text);
  std::size_t next_old = 0;
  std::size_t next_new = 0;
  std::size_t edits = 0;
  bool inserting = false;
  for (const LineChange& c : script) {
    switch (c.tag) {
      case ChangeTag::Equal:
        EXPECT_EQ(c.old_index, next_old);
        EXPECT_EQ(c.new_index, next_new);
        if (c.old_index < old_lines.size() && c.new_index < new_lines.size()) {
          EXPECT_EQ(old_lines[c.old_index], new_lines[c.new_index]);
          EXPECT_EQ(c.text, old_lines[c.old_index]);
        }
        ++next_old;
        ++next_new;
        inserting = false;
        break;
      case ChangeTag::Delete:
        EXPECT_FALSE(inserting) << "delete after insert in one run";
        EXPECT_EQ(c.old_index, next_old);
        EXPECT_EQ(c.new_index, LineChange::kNoLine);
        if (c.old_index < old_lines.size()) {
          EXPECT_EQ(c.text, old_lines[c.old_index]);
        }
        ++next_old;
        ++edits;
        break;
      case ChangeTag::Insert:
        EXPECT_EQ(c.new_index, next_new);
        EXPECT_EQ(c.old_index, LineChange::kNoLine);
        if (c.new_index < new_lines.size()) {
          EXPECT_EQ(c.text, new_lines[c.new_index]);
        }
        ++next_new;
        ++edits;
        inserting = true;
        break;
    }
  }
  EXPECT_EQ(next_old, old_lines.size());
  EXPECT_EQ(next_new, new_lines.size());
  return edits;
}

TEST(DiffLines, SmallCasesGiveTheExpectedEditCount) {
  struct Case {
    const char* name;
    std::string old_text;
    std::string new_text;
    std::size_t edits;
  };
  const Case cases[] = {
      {"both empty", "", "", 0},
      {"equal", "a\nb\nc\n", "a\nb\nc\n", 0},
      {"from empty", "", "a\nb\n", 2},
      {"to empty", "a\nb\n", "", 2},
      {"one changed in the middle", "a\nb\nc\n", "a\nx\nc\n", 2},
      {"crlf against lf", "a\r\nb\r\n", "a\nb\n", 4},
      {"final ending only on one side", "a\nb\n", "a\nb", 2},
      {"lone cr lines", "a\rb\rc\r", "a\rc\r", 1},
      {"moved block", "a\nb\nc\nd\n", "c\nd\na\nb\n", 4},
      {"classic abcabba", "a\nb\nc\na\nb\nb\na\n", "c\nb\na\nb\na\nc\n", 5},
      {"unrelated", "a\nb\nc\n", "x\ny\n", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_script(c.old_text, c.new_text, diff_lines(c.old_text, c.new_text)), c.edits);
  }
}

TEST(DiffLines, OneChangedLineIsDeleteThenInsertBetweenEquals) {
  const std::vector<LineChange> script = diff_lines("a\nb\nc\n", "a\nx\nc\n");
  const std::vector<LineChange> expected = {
      {ChangeTag::Equal, 0, 0, "a\n"},
      {ChangeTag::Delete, 1, LineChange::kNoLine, "b\n"},
      {ChangeTag::Insert, LineChange::kNoLine, 1, "x\n"},
      {ChangeTag::Equal, 2, 2, "c\n"},
  };
  EXPECT_EQ(script, expected);
}

TEST(DiffLines, UnrelatedLargeTextsAreAllDeletesAndInserts) {
  std::string old_text;
  std::string new_text;
  for (int i = 0; i < 100000; ++i) {
    old_text += "old line " + std::to_string(i) + "\n";
    new_text += "new line " + std::to_string(i) + "\n";
  }
  const auto script = diff_lines(old_text, new_text);
  ASSERT_EQ(script.size(), 200000u);
  EXPECT_EQ(script.front().tag, ChangeTag::Delete);
  EXPECT_EQ(script.back().tag, ChangeTag::Insert);
}

// A pair of texts over a small alphabet, so that lines repeat and many
// scripts compete; mutations keep the texts related.
std::pair<std::string, std::string> generated_pair(std::mt19937& rng, int max_lines = 60) {
  std::uniform_int_distribution<int> length(0, max_lines);
  std::uniform_int_distribution<int> letter(0, 7);
  std::uniform_int_distribution<int> op(0, 9);
  const int n = length(rng);
  std::vector<std::string> old_lines;
  for (int i = 0; i < n; ++i) old_lines.push_back(std::string("line ") + char('a' + letter(rng)) + "\n");
  std::vector<std::string> new_lines;
  for (const std::string& line : old_lines) {
    const int o = op(rng);
    if (o == 0) continue;
    if (o == 1) new_lines.push_back(std::string("line ") + char('a' + letter(rng)) + "\n");
    if (o == 2) new_lines.push_back(std::string("line ") + char('a' + letter(rng)) + "\n");
    new_lines.push_back(line);
  }
  std::string old_text;
  std::string new_text;
  for (const auto& l : old_lines) old_text += l;
  for (const auto& l : new_lines) new_text += l;
  return {old_text, new_text};
}

// A short old text and a new one twenty times as long over a hundred texts
// in random order: the new side brings most of the distinct lines, so the
// table of lines grows while it is read, and old lines must still be found.
std::pair<std::string, std::string> growing_pair(std::mt19937& rng) {
  std::uniform_int_distribution<int> word(0, 99);
  std::string old_text;
  std::string new_text;
  for (int i = 0; i < 20; ++i) old_text += "word " + std::to_string(word(rng)) + "\n";
  for (int i = 0; i < 400; ++i) new_text += "word " + std::to_string(word(rng)) + "\n";
  return {old_text, new_text};
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The number of lines GNU diff --minimal marks with "<" or ">".
std::optional<std::size_t> gnu_edit_count(const fs::path& a, const fs::path& b) {
  const std::string command = "diff --minimal '" + a.string() + "' '" + b.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::size_t edits = 0;
  char buffer[4096];
  bool at_line_start = true;
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    const std::string_view piece(buffer);
    if (at_line_start && (piece.starts_with("< ") || piece.starts_with("> "))) ++edits;
    at_line_start = piece.ends_with('\n');
  }
  const int status = pclose(pipe);
  if (status == -1 || WEXITSTATUS(status) > 1) return std::nullopt;
  return edits;
}

TEST(DiffLines, EditCountEqualsGnuDiffMinimal) {
  ASSERT_TRUE(test::tool_installed("diff"));
  const fs::path dir = fs::temp_directory_path() / ("kestravon_line_diff_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::mt19937 rng(20250307);
  for (int round = 0; round < 150; ++round) {
    // Mostly small related pairs; now and then an unrelated pair, a pair
    // whose new side outgrows the table of lines, and a few long ones so the
    // search splits many times.
    auto [old_text, new_text] = round % 10 == 4 ? growing_pair(rng) : generated_pair(rng, round % 30 == 15 ? 1000 : 60);
    if (round % 10 == 9) new_text = generated_pair(rng).second;
    SCOPED_TRACE("round " + std::to_string(round) +
                 (old_text.size() < 2000 ? "\nold:\n" + old_text + "new:\n" + new_text : std::string()));
    write_file(dir / "a", old_text);
    write_file(dir / "b", new_text);
    const auto expected = gnu_edit_count(dir / "a", dir / "b");
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(check_script(old_text, new_text, diff_lines(old_text, new_text)), *expected);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// The least number of edits between two texts, from the quadratic table of
// longest common subsequences: the model the bounded search is held to.
std::size_t least_edits(std::string_view old_text, std::string_view new_text) {
  const auto a = split_lines(old_text);
  const auto b = split_lines(new_text);
  std::vector<std::size_t> row(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = 0;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = a[i - 1] == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
      diagonal = up;
    }
  }
  return a.size() + b.size() - 2 * row[b.size()];
}

// Both texts rebuilt from a script alone: the old one from its Equal and
// Delete lines, the new one from its Equal and Insert lines.
std::pair<std::string, std::string> texts_of(const std::vector<LineChange>& script) {
  std::string old_text;
  std::string new_text;
  for (const LineChange& c : script) {
    if (c.tag != ChangeTag::Insert) old_text += c.text;
    if (c.tag != ChangeTag::Delete) new_text += c.text;
  }
  return {old_text, new_text};
}

// Past its cost limit a search settles for a good split: the script still
// rebuilds both texts and keeps its promises of order, it is minimal while a
// minimal one has at most twice the limit in edits, and longer otherwise at
// times (else the limit would not be reached at all).
TEST(DiffLines, ABoundedScriptRebuildsBothTexts) {
  std::mt19937 rng(8);
  std::size_t longer = 0;
  for (int round = 0; round < 400; ++round) {
    auto [old_text, new_text] = generated_pair(rng, round % 4 == 3 ? 200 : 60);
    if (round % 5 == 4) new_text = generated_pair(rng).second;
    const std::size_t least = least_edits(old_text, new_text);
    for (const std::size_t cost_limit : {1, 2, 3, 5, 8}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", cost limit " + std::to_string(cost_limit));
      const auto script = diff_lines(old_text, new_text, cost_limit);
      ASSERT_EQ(texts_of(script), std::make_pair(old_text, new_text));
      const std::size_t edits = check_script(old_text, new_text, script);
      if (least <= 2 * cost_limit) {
        EXPECT_EQ(edits, least);
      } else {
        EXPECT_GE(edits, least);
      }
      longer += edits > least ? 1 : 0;
    }
  }
  EXPECT_GT(longer, 0u);
}

TEST(DiffCostLimit, IsTheSquareRootOfTheLinesRoundedUpAndAtLeast4096) {
  struct Case {
    std::size_t lines;
    std::size_t cost_limit;
  };
  const Case cases[] = {{0, 4096},          {400000, 4096},    {4096u * 4096u, 4096}, {4096u * 4096u + 1, 4097},
                        {100000000, 10000}, {100000001, 10001}};
  for (const Case& c : cases) {
    SCOPED_TRACE("lines " + std::to_string(c.lines));
    EXPECT_EQ(diff_cost_limit(c.lines), c.cost_limit);
  }
}

}  // namespace
}  // namespace kestravon
