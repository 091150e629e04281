// The line diff on arbitrary pairs of texts (split at the first zero byte):
// the script must cover both sides in order, pair only equal lines, and, for
// small inputs, be as short as the quadratic LCS says; the scripts of searches
// cut short after a few rounds must cover and pair the same way, and be as
// short while the least script has at most twice the limit in edits; the lines
// must be cut as a byte-by-byte scan cuts them; the streamed reply must be the
// grouped object's compact text byte for byte, also when it is handed on in
// chunks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conflicts/diff_groups.h"
#include "conflicts/line_diff.h"
#include "lib/json_forms.h"

namespace {

std::size_t lcs_length(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  std::vector<std::size_t> row(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = 0;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = a[i - 1] == b[j - 1] ? diagonal + 1 : (row[j] > row[j - 1] ? row[j] : row[j - 1]);
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The cut byte by byte: after "\n", and after a "\r" that no "\n" follows.
std::vector<std::string_view> split_slowly(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      lines.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Gathers what the reply writer hands on.
class Gathered final : public kestravon::ReplyWriter {
 public:
  void write(std::string_view bytes) override { all.append(bytes); }
  std::string all;
};

void check(bool ok) {
  if (!ok) std::abort();
}

// Checks that script covers both sides in order and pairs only equal lines;
// answers its number of edits.
std::size_t check_script(const std::vector<kestravon::LineChange>& script,
                         const std::vector<std::string_view>& old_lines,
                         const std::vector<std::string_view>& new_lines) {
  std::size_t next_old = 0;
  std::size_t next_new = 0;
  std::size_t edits = 0;
  for (const auto& c : script) {
    switch (c.tag) {
      case kestravon::ChangeTag::Equal:
        check(c.old_index == next_old && c.new_index == next_new);
        check(c.old_index < old_lines.size() && c.new_index < new_lines.size());
        check(old_lines[c.old_index] == new_lines[c.new_index]);
        ++next_old;
        ++next_new;
        break;
      case kestravon::ChangeTag::Delete:
        check(c.old_index == next_old && c.old_index < old_lines.size() && c.text == old_lines[c.old_index]);
        ++next_old;
        ++edits;
        break;
      case kestravon::ChangeTag::Insert:
        check(c.new_index == next_new && c.new_index < new_lines.size() && c.text == new_lines[c.new_index]);
        ++next_new;
        ++edits;
        break;
    }
  }
  check(next_old == old_lines.size() && next_new == new_lines.size());
  return edits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\0');
  const std::string_view old_text = input.substr(0, cut);
  const std::string_view new_text = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  const auto old_lines = kestravon::split_lines(old_text);
  const auto new_lines = kestravon::split_lines(new_text);
  const auto script = kestravon::diff_lines(old_text, new_text);
  check(old_lines == split_slowly(old_text) && new_lines == split_slowly(new_text));

  // The script of the default search, then of searches cut short after a
  // few rounds: each covers both sides and pairs only equal lines; the first
  // is minimal, and so is a bounded one while a minimal one has at most
  // twice its limit in edits.
  const bool small = old_lines.size() <= 300 && new_lines.size() <= 300;
  const std::size_t least = small ? old_lines.size() + new_lines.size() - 2 * lcs_length(old_lines, new_lines) : 0;
  for (const std::size_t cost_limit : {std::size_t{0}, std::size_t{1}, 1 + size % 5}) {
    const auto bounded = cost_limit == 0 ? script : kestravon::diff_lines(old_text, new_text, cost_limit);
    const std::size_t edits = check_script(bounded, old_lines, new_lines);
    if (small && (cost_limit == 0 || least <= 2 * cost_limit)) check(edits == least);
    if (small) check(edits >= least);
  }
  // The path takes the old text's first line, so its escapes are fuzzed too.
  const std::string path(old_lines.empty() ? std::string_view("f") : old_lines.front());
  std::string streamed;
  kestravon::append_config_diff_reply(streamed, path, old_text, new_text);
  check(streamed == kestravon::write_compact(kestravon::config_diff_reply(path, old_text, new_text)));
  // Handed on in small chunks, so that pieces of every kind cross a boundary.
  Gathered chunked;
  kestravon::write_config_diff_reply(chunked, path, old_text, new_text, 40);
  check(chunked.all == streamed);
  return 0;
}
