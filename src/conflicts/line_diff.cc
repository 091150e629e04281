#include "conflicts/line_diff.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace kestravon {

namespace {

using Index = std::int64_t;

// Myers' O((N+M)D) search for the middle snake, recursing on both halves
// (the linear-space form). Works on line ids; marks the lines that are not
// part of the longest common subsequence.
class MiddleSnakeDiff {
 public:
  // a and b are the sequences; changed_a/changed_b receive the marks. All four
  // must outlive the object.
  MiddleSnakeDiff(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                  std::vector<char>& changed_a, std::vector<char>& changed_b)
      : a_(a), b_(b), changed_a_(changed_a), changed_b_(changed_b) {
    // Left uninitialised: the search writes every diagonal before reading
    // it, so pages of diagonals it never reaches are never touched.
    const std::size_t diagonals = a.size() + b.size() + 3;
    forward_.reset(new Index[diagonals]);
    backward_.reset(new Index[diagonals]);
    offset_ = static_cast<Index>(b.size()) + 1;
  }

  void run() { compare(0, static_cast<Index>(a_.size()), 0, static_cast<Index>(b_.size())); }

 private:
  struct Point {
    Index x;
    Index y;
  };

  Index& fd(Index k) { return forward_[static_cast<std::size_t>(k + offset_)]; }
  Index& bd(Index k) { return backward_[static_cast<std::size_t>(k + offset_)]; }
  bool same(Index x, Index y) const { return a_[static_cast<std::size_t>(x)] == b_[static_cast<std::size_t>(y)]; }

  // Recursion depth is logarithmic in the edit distance: each midpoint
  // halves the cost of both sides.
  void compare(Index xoff, Index xlim, Index yoff, Index ylim) {
    while (xoff < xlim && yoff < ylim && same(xoff, yoff)) {
      ++xoff;
      ++yoff;
    }
    while (xoff < xlim && yoff < ylim && same(xlim - 1, ylim - 1)) {
      --xlim;
      --ylim;
    }
    if (xoff == xlim) {
      for (Index y = yoff; y < ylim; ++y) changed_b_[static_cast<std::size_t>(y)] = 1;
    } else if (yoff == ylim) {
      for (Index x = xoff; x < xlim; ++x) changed_a_[static_cast<std::size_t>(x)] = 1;
    } else {
      const Point mid = middle(xoff, xlim, yoff, ylim);
      compare(xoff, mid.x, yoff, mid.y);
      compare(mid.x, xlim, mid.y, ylim);
    }
  }

  // A point on a minimal path from (xoff, yoff) to (xlim, ylim), reached by
  // about half of its edits from either end. Diagonal k holds the points with
  // x - y == k; forward_ keeps the furthest x reached from the top left on
  // each diagonal, backward_ the smallest x reached from the bottom right.
  Point middle(Index xoff, Index xlim, Index yoff, Index ylim) {
    const Index dmin = xoff - ylim;
    const Index dmax = xlim - yoff;
    const Index fmid = xoff - yoff;
    const Index bmid = xlim - ylim;
    const bool odd = ((fmid - bmid) & 1) != 0;
    Index fmin = fmid;
    Index fmax = fmid;
    Index bmin = bmid;
    Index bmax = bmid;
    fd(fmid) = xoff;
    bd(bmid) = xlim;
    for (;;) {
      if (fmin > dmin) {
        fd(--fmin - 1) = -1;
      } else {
        ++fmin;
      }
      if (fmax < dmax) {
        fd(++fmax + 1) = -1;
      } else {
        --fmax;
      }
      for (Index d = fmax; d >= fmin; d -= 2) {
        const Index tlo = fd(d - 1);
        const Index thi = fd(d + 1);
        Index x = tlo < thi ? thi : tlo + 1;
        Index y = x - d;
        while (x < xlim && y < ylim && same(x, y)) {
          ++x;
          ++y;
        }
        fd(d) = x;
        if (odd && bmin <= d && d <= bmax && bd(d) <= x) return {x, y};
      }

      if (bmin > dmin) {
        bd(--bmin - 1) = std::numeric_limits<Index>::max();
      } else {
        ++bmin;
      }
      if (bmax < dmax) {
        bd(++bmax + 1) = std::numeric_limits<Index>::max();
      } else {
        --bmax;
      }
      for (Index d = bmax; d >= bmin; d -= 2) {
        const Index tlo = bd(d - 1);
        const Index thi = bd(d + 1);
        Index x = tlo < thi ? tlo : thi - 1;
        Index y = x - d;
        while (x > xoff && y > yoff && same(x - 1, y - 1)) {
          --x;
          --y;
        }
        bd(d) = x;
        if (!odd && fmin <= d && d <= fmax && x <= fd(d)) return {x, y};
      }
    }
  }

  const std::vector<std::uint32_t>& a_;
  const std::vector<std::uint32_t>& b_;
  std::vector<char>& changed_a_;
  std::vector<char>& changed_b_;
  std::unique_ptr<Index[]> forward_;
  std::unique_ptr<Index[]> backward_;
  Index offset_ = 0;
};

// Marks the lines of one side whose id never occurs on the other side, and
// gathers the rest (ids and their original positions) for the search. Such
// lines cannot be matched by any edit script, so leaving them out keeps the
// script minimal while shrinking the search for unrelated texts.
void set_aside_unmatched(const std::vector<std::uint32_t>& ids, const std::vector<std::uint32_t>& other_counts,
                         std::vector<char>& changed, std::vector<std::uint32_t>& kept,
                         std::vector<std::size_t>& positions) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (other_counts[ids[i]] == 0) {
      changed[i] = 1;
    } else {
      kept.push_back(ids[i]);
      positions.push_back(i);
    }
  }
}

std::uint64_t hash_line(std::string_view line) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ line.size();
  const char* p = line.data();
  std::size_t n = line.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 32;
  }
  std::uint64_t tail = 0;
  if (n != 0) std::memcpy(&tail, p, n);
  // The finish of MurmurHash3, so every input bit reaches the low bits used
  // to pick a slot.
  h ^= tail;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 33);
}

// Gives equal lines equal ids, counted from 0 in order of first sight. Open
// addressing over one flat table: no node per line, and a line's bytes are
// compared only when the full hashes agree.
class LineIds {
 public:
  explicit LineIds(std::size_t lines) {
    std::size_t capacity = 16;
    while (capacity < lines * 2) capacity *= 2;
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    hashes_.reserve(lines);
    texts_.reserve(lines);
  }

  std::uint32_t id(std::string_view line) {
    const std::uint64_t h = hash_line(line);
    for (std::size_t at = static_cast<std::size_t>(h) & mask_;; at = (at + 1) & mask_) {
      const std::uint32_t slot = slots_[at];
      if (slot == 0) {
        const auto fresh = static_cast<std::uint32_t>(texts_.size());
        hashes_.push_back(h);
        texts_.push_back(line);
        slots_[at] = fresh + 1;
        return fresh;
      }
      if (hashes_[slot - 1] == h && texts_[slot - 1] == line) return slot - 1;
    }
  }

  std::size_t size() const { return texts_.size(); }

 private:
  std::vector<std::uint32_t> slots_;  // id + 1, or 0 for a free slot
  std::vector<std::uint64_t> hashes_;
  std::vector<std::string_view> texts_;
  std::size_t mask_ = 0;
};

// The new side's ids. Most new lines are the old line after the last one
// matched, so that one is compared first and the table is asked only for the
// rest; after a table answer, a few old lines ahead are searched for it, so
// the walk picks up again past a deleted or replaced line. The ids are the
// table's either way; only the number of lookups changes.
std::vector<std::uint32_t> new_side_ids(LineIds& id_of, const std::vector<std::string_view>& old_lines,
                                        const std::vector<std::uint32_t>& old_ids,
                                        const std::vector<std::string_view>& new_lines) {
  constexpr std::size_t kLookAhead = 4;
  std::vector<std::uint32_t> ids;
  ids.reserve(new_lines.size());
  std::size_t next = 0;
  for (std::string_view line : new_lines) {
    if (next < old_lines.size() && old_lines[next] == line) {
      ids.push_back(old_ids[next++]);
      continue;
    }
    const std::uint32_t id = id_of.id(line);
    ids.push_back(id);
    for (std::size_t ahead = next; ahead < old_ids.size() && ahead < next + kLookAhead; ++ahead) {
      if (old_ids[ahead] == id) {
        next = ahead + 1;
        break;
      }
    }
  }
  return ids;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Every "\n" ends one line; lone "\r"s are rare enough to grow for.
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t start = 0;
  // Most texts hold no "\r" at all; then only "\n" ends lines.
  const bool has_cr = size != 0 && std::memchr(data, '\r', size) != nullptr;
  while (start < size) {
    const void* lf = std::memchr(data + start, '\n', size - start);
    const std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : size;
    // Lone "\r"s before the "\n" (or the end) end lines of their own; the
    // one right before the "\n" belongs to it.
    while (has_cr) {
      const void* cr = std::memchr(data + start, '\r', stop - start);
      if (cr == nullptr) break;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
      if (at + 1 == stop && stop < size) break;
      lines.push_back(text.substr(start, at + 1 - start));
      start = at + 1;
    }
    if (stop == size) break;
    lines.push_back(text.substr(start, stop + 1 - start));
    start = stop + 1;
  }
  if (start < size) lines.push_back(text.substr(start));
  return lines;
}

std::vector<LineChange> diff_lines(std::string_view old_text, std::string_view new_text) {
  const std::vector<std::string_view> old_lines = split_lines(old_text);
  const std::vector<std::string_view> new_lines = split_lines(new_text);

  // Equal lines get equal ids, so the search compares integers.
  LineIds id_of(old_lines.size() + new_lines.size());
  std::vector<std::uint32_t> old_ids;
  old_ids.reserve(old_lines.size());
  for (std::string_view line : old_lines) old_ids.push_back(id_of.id(line));
  const std::vector<std::uint32_t> new_ids = new_side_ids(id_of, old_lines, old_ids, new_lines);

  std::vector<std::uint32_t> old_counts(id_of.size(), 0);
  std::vector<std::uint32_t> new_counts(id_of.size(), 0);
  for (std::uint32_t id : old_ids) ++old_counts[id];
  for (std::uint32_t id : new_ids) ++new_counts[id];

  std::vector<char> old_changed(old_ids.size(), 0);
  std::vector<char> new_changed(new_ids.size(), 0);
  std::vector<std::uint32_t> old_kept;
  std::vector<std::uint32_t> new_kept;
  std::vector<std::size_t> old_pos;
  std::vector<std::size_t> new_pos;
  set_aside_unmatched(old_ids, new_counts, old_changed, old_kept, old_pos);
  set_aside_unmatched(new_ids, old_counts, new_changed, new_kept, new_pos);

  {
    std::vector<char> old_kept_changed(old_kept.size(), 0);
    std::vector<char> new_kept_changed(new_kept.size(), 0);
    MiddleSnakeDiff search(old_kept, new_kept, old_kept_changed, new_kept_changed);
    search.run();
    for (std::size_t i = 0; i < old_kept.size(); ++i) {
      if (old_kept_changed[i]) old_changed[old_pos[i]] = 1;
    }
    for (std::size_t i = 0; i < new_kept.size(); ++i) {
      if (new_kept_changed[i]) new_changed[new_pos[i]] = 1;
    }
  }

  // The unmarked lines of both sides pair up in order; between two pairs,
  // the marked old lines are yielded before the marked new ones.
  std::vector<LineChange> changes;
  changes.reserve(old_lines.size() + new_lines.size());
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < old_lines.size() || j < new_lines.size()) {
    if (i < old_lines.size() && j < new_lines.size() && !old_changed[i] && !new_changed[j]) {
      changes.push_back({ChangeTag::Equal, i, j, old_lines[i]});
      ++i;
      ++j;
      continue;
    }
    while (i < old_lines.size() && old_changed[i]) {
      changes.push_back({ChangeTag::Delete, i, LineChange::kNoLine, old_lines[i]});
      ++i;
    }
    const std::size_t before = changes.size();
    while (j < new_lines.size() && new_changed[j]) {
      changes.push_back({ChangeTag::Insert, LineChange::kNoLine, j, new_lines[j]});
      ++j;
    }
    // Unreachable while the marks pair up; guards the loop against a side
    // left with unmarked lines.
    if (changes.size() == before && (i == old_lines.size() || j == new_lines.size())) {
      for (; i < old_lines.size(); ++i) changes.push_back({ChangeTag::Delete, i, LineChange::kNoLine, old_lines[i]});
      for (; j < new_lines.size(); ++j) changes.push_back({ChangeTag::Insert, LineChange::kNoLine, j, new_lines[j]});
    }
  }
  return changes;
}

}  // namespace kestravon
