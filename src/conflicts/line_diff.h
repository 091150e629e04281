// The line diff: an edit script between two texts, line by line, minimal
// unless finding the minimal one would take more than a bounded amount of work.
//
// Lines are cut after "\r\n", "\n" or a lone "\r" and keep their endings; two
// lines are equal when their bytes, endings included, are equal. The script is
// found by Myers' algorithm in its linear-space form (a search for a middle
// point from both ends, then the same on either half), in space linear in the
// input.
//
// The cost limit: lines that occur on one side only are changes in every
// script and are set aside first; of the L lines left (both sides together),
// the cost limit is max(4096, ceil(sqrt(L))), so 4096 up to 16,777,216 lines.
// Each search for a middle point runs at most that many rounds (one edit
// further from either end per round). A search that finds no middle point by
// then splits at the furthest point one of its ends has reached instead, and
// the halves are diffed the same way. Hence:
//   - the script is always a valid edit script of the two texts;
//   - it is minimal whenever some script has at most 2 x the cost limit
//     Delete plus Insert changes (8,192 up to 16,777,216 lines); past that it
//     may hold more changes than the least;
//   - a search visits at most cost limit rounds of at most 2 x cost limit + 1
//     diagonals each, besides the equal lines it slides over, and a search
//     cut short moves its split at least cost limit lines (both sides
//     together) on: two long unrelated texts of short, much-repeated lines
//     take time about their size times the cost limit, not their size times
//     the script's length.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kestravon {

enum class ChangeTag { Equal, Delete, Insert };

// One line of the edit script. old_index is meaningful for Equal and Delete,
// new_index for Equal and Insert (both 0-based); the other one is kNoLine.
// text views the old text (Equal, Delete) or the new text (Insert), so the
// change must not outlive the texts passed to diff_lines.
struct LineChange {
  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

  ChangeTag tag = ChangeTag::Equal;
  std::size_t old_index = kNoLine;
  std::size_t new_index = kNoLine;
  std::string_view text;

  bool operator==(const LineChange&) const = default;
};

// The number of "\n" bytes in text.
std::size_t count_line_feeds(std::string_view text);

// The lines of text, each with its ending; what follows the last ending is a
// last line when it is not empty. An empty text has no lines. The views point
// into text.
std::vector<std::string_view> split_lines(std::string_view text);

// The lines split_lines gives, kept as the places where they end (half the
// size of a view per line); the text must outlive them.
class TextLines {
 public:
  explicit TextLines(std::string_view text);

  std::size_t size() const { return bounds_.size() - 1; }
  // The number of "\n" bytes in the text.
  std::size_t line_feeds() const { return line_feeds_; }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(text_.data() + bounds_[i], bounds_[i + 1] - bounds_[i]);
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> bounds_;  // 0, then the end of every line
  std::size_t line_feeds_ = 0;
};

// The least cost limit, below which no search is cut short.
inline constexpr std::size_t kDiffMinCostLimit = 4096;

// The cost limit of a search over `lines` lines (old and new together):
// max(kDiffMinCostLimit, ceil(sqrt(lines))).
std::size_t diff_cost_limit(std::size_t lines);

// The edit script turning old_text into new_text. Every old line appears once
// (Equal or Delete) and every new line once (Equal or Insert), each side in
// order; within a run of differences, deletes come before inserts. The number
// of Delete plus Insert changes is the least possible within the cost limit
// (see the top of this file). cost_limit 0 takes diff_cost_limit of the lines
// searched; any other value replaces it, so that tests can reach the bounded
// search with small texts.
std::vector<LineChange> diff_lines(std::string_view old_text, std::string_view new_text, std::size_t cost_limit = 0);

// count consecutive changes of one tag: old lines from old_begin (Equal,
// Delete) and new lines from new_begin (Equal, Insert); the other begin is
// kNoLine.
struct LineRun {
  ChangeTag tag = ChangeTag::Equal;
  std::size_t old_begin = LineChange::kNoLine;
  std::size_t new_begin = LineChange::kNoLine;
  std::size_t count = 0;

  bool operator==(const LineRun&) const = default;
};

// The script of diff_lines in runs, with the lines it refers to: the same
// changes in the same order, each maximal stretch of one tag one run. The
// lines are those of the texts passed to diff_runs, which must outlive them.
struct LineScript {
  TextLines old_lines;
  TextLines new_lines;
  std::vector<LineRun> runs;
};
LineScript diff_runs(std::string_view old_text, std::string_view new_text, std::size_t cost_limit = 0);

}  // namespace kestravon
