// The line diff: a minimal edit script between two texts, line by line.
//
// Lines are cut after "\r\n", "\n" or a lone "\r" and keep their endings; two
// lines are equal when their bytes, endings included, are equal. The script is
// minimal (Myers' algorithm, run to the end with no time limit) and is found in
// space linear in the input.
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

// The edit script turning old_text into new_text. Every old line appears once
// (Equal or Delete) and every new line once (Equal or Insert), each side in
// order; within a run of differences, deletes come before inserts. The number
// of Delete plus Insert changes is the least possible.
std::vector<LineChange> diff_lines(std::string_view old_text, std::string_view new_text);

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
LineScript diff_runs(std::string_view old_text, std::string_view new_text);

}  // namespace kestravon
