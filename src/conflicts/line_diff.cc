#include "conflicts/line_diff.h"

#include <algorithm>
#include <bit>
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
// (the linear-space form), with a bound on the work of each search. Works on
// line ids; marks the lines that are not part of the common subsequence
// found.
class MiddleSnakeDiff {
 public:
  // a and b are the sequences; changed_a/changed_b receive the marks. All four
  // must outlive the object. cost_limit (at least 1) is the number of rounds
  // a search for a split point runs before it settles for a good one.
  MiddleSnakeDiff(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                  std::vector<char>& changed_a, std::vector<char>& changed_b, std::size_t cost_limit)
      : a_(a), b_(b), changed_a_(changed_a), changed_b_(changed_b), cost_limit_(static_cast<Index>(cost_limit)) {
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

  // The smaller of the two halves is compared by recursion and the larger
  // one by the loop, so the depth stays logarithmic in the input even where
  // a bounded search splits far from the middle.
  void compare(Index xoff, Index xlim, Index yoff, Index ylim) {
    for (;;) {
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
        return;
      }
      if (yoff == ylim) {
        for (Index x = xoff; x < xlim; ++x) changed_a_[static_cast<std::size_t>(x)] = 1;
        return;
      }
      const Point mid = middle(xoff, xlim, yoff, ylim);
      if ((mid.x - xoff) + (mid.y - yoff) <= (xlim - mid.x) + (ylim - mid.y)) {
        compare(xoff, mid.x, yoff, mid.y);
        xoff = mid.x;
        yoff = mid.y;
      } else {
        compare(mid.x, xlim, mid.y, ylim);
        xlim = mid.x;
        ylim = mid.y;
      }
    }
  }

  // A point on a minimal path from (xoff, yoff) to (xlim, ylim), reached by
  // about half of its edits from either end; when no such point turns up
  // within cost_limit_ rounds, the furthest point either end has reached
  // (settle). Diagonal k holds the points with x - y == k; forward_ keeps the
  // furthest x reached from the top left on each diagonal, backward_ the
  // smallest x reached from the bottom right.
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
    for (Index round = 1;; ++round) {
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

      if (round >= cost_limit_) return settle(xoff, xlim, yoff, ylim, fmin, fmax, bmin, bmax);
    }
  }

  // The split of a search that ran out of rounds: of the points the last
  // round reached, the one furthest along from the top left (x + y largest)
  // and the one furthest back from the bottom right (x + y smallest), kept
  // inside the box; whichever of the two has come further from its own end.
  // Both are strictly inside the box, since no path has joined the ends.
  Point settle(Index xoff, Index xlim, Index yoff, Index ylim, Index fmin, Index fmax, Index bmin, Index bmax) {
    Point ahead{xoff, yoff};
    for (Index d = fmax; d >= fmin; d -= 2) {
      Index x = std::min(fd(d), xlim);
      Index y = x - d;
      if (y > ylim) {
        x = ylim + d;
        y = ylim;
      }
      if (x + y > ahead.x + ahead.y) ahead = {x, y};
    }
    Point back{xlim, ylim};
    for (Index d = bmax; d >= bmin; d -= 2) {
      Index x = std::max(bd(d), xoff);
      Index y = x - d;
      if (y < yoff) {
        x = yoff + d;
        y = yoff;
      }
      if (x + y < back.x + back.y) back = {x, y};
    }
    const Index gone_ahead = (ahead.x - xoff) + (ahead.y - yoff);
    const Index gone_back = (xlim - back.x) + (ylim - back.y);
    return gone_ahead >= gone_back ? ahead : back;
  }

  const std::vector<std::uint32_t>& a_;
  const std::vector<std::uint32_t>& b_;
  std::vector<char>& changed_a_;
  std::vector<char>& changed_b_;
  const Index cost_limit_;
  std::unique_ptr<Index[]> forward_;
  std::unique_ptr<Index[]> backward_;
  Index offset_ = 0;
};

// Marks the lines of one side whose id never occurs on the other side
// (other_has[id] == 0) and answers the ids of the rest, for the search, in
// the place of ids. Such lines cannot be matched by any edit script, so
// leaving them out keeps the script minimal while shrinking the search for
// unrelated texts.
std::vector<std::uint32_t> set_aside_unmatched(std::vector<std::uint32_t> ids, const std::vector<char>& other_has,
                                               std::vector<char>& changed) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (other_has[ids[i]] == 0) {
      changed[i] = 1;
    } else {
      ids[kept++] = ids[i];
    }
  }
  ids.resize(kept);
  return ids;
}

// Carries the search's marks of the kept lines back to their places: the
// lines that set_aside_unmatched did not mark, in order.
void mark_kept(const std::vector<char>& kept_changed, std::vector<char>& changed) {
  std::size_t k = 0;
  for (char& mark : changed) {
    if (mark == 0) mark = kept_changed[k++];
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
  // The last n bytes; from a whole word ending with the line when there is
  // one, since a copy of a variable length is a library call.
  std::uint64_t tail = 0;
  if (n != 0 && line.size() >= 8) {
    std::memcpy(&tail, p + n - 8, 8);
    tail = std::endian::native == std::endian::little ? tail >> (8 * (8 - n)) : tail << (8 * (8 - n));
  } else {
    for (std::size_t k = 0; k < n; ++k) tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])) << (8 * k);
  }
  // The finish of MurmurHash3, so every input bit reaches the low bits used
  // to pick a slot.
  h ^= tail;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 33);
}

// The high bit of each byte of the eight at p that is a "\n", counted from
// the first byte in the lowest bits. Exact for every byte (no carry crosses
// from one byte into the next).
std::uint64_t line_feeds_in(const char* p) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  const std::uint64_t x = word ^ 0x0A0A0A0A0A0A0A0AULL;  // "\n" bytes become zero
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Gives equal lines equal ids, counted from 0 in order of first sight. Open
// addressing over one flat table: no node per line, and a line's bytes are
// compared only when the full hashes agree. An id keeps its hash and where
// its line first appeared (old lines first, then new ones), not a view.
class LineIds {
 public:
  // Both sides must outlive the table.
  LineIds(const TextLines& old_lines, const TextLines& new_lines) : old_lines_(old_lines), new_lines_(new_lines) {
    // Room for every old line at half load; the new side grows the table
    // only when it brings many texts of its own.
    std::size_t capacity = 16;
    while (capacity < old_lines.size() * 2) capacity *= 2;
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    hashes_.reserve(old_lines.size() + new_lines.size());
    first_seen_.reserve(old_lines.size() + new_lines.size());
  }

  // The ids of the old lines, in order. The table is far larger than the
  // first cache levels and every new text lands in a slot of its own, so each
  // slot is fetched a few lines before it is needed: the misses overlap
  // instead of following one another.
  std::vector<std::uint32_t> old_ids() {
    constexpr std::size_t kAhead = 8;
    std::vector<std::uint32_t> ids;
    ids.reserve(old_lines_.size());
    std::uint64_t ahead[kAhead];
    const std::size_t n = old_lines_.size();
    for (std::size_t i = 0; i < n && i < kAhead; ++i) {
      ahead[i] = hash_line(old_lines_[i]);
      prefetch(ahead[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t h = ahead[i % kAhead];
      if (i + kAhead < n) {
        ahead[i % kAhead] = hash_line(old_lines_[i + kAhead]);
        prefetch(ahead[i % kAhead]);
      }
      ids.push_back(id(old_lines_[i], h, static_cast<std::uint32_t>(i)));
    }
    return ids;
  }

  // The id of new line j.
  std::uint32_t new_id(std::size_t j) {
    const std::string_view line = new_lines_[j];
    return id(line, hash_line(line), static_cast<std::uint32_t>(old_lines_.size() + j));
  }

  std::size_t size() const { return hashes_.size(); }

 private:
  void prefetch(std::uint64_t h) const {
#if defined(__GNUC__)
    __builtin_prefetch(&slots_[static_cast<std::size_t>(h) & mask_]);
#else
    (void)h;
#endif
  }

  std::string_view line_at(std::uint32_t where) const {
    return where < old_lines_.size() ? old_lines_[where] : new_lines_[where - old_lines_.size()];
  }

  // where: the line's place among both sides, kept when the text is new.
  std::uint32_t id(std::string_view line, std::uint64_t h, std::uint32_t where) {
    for (std::size_t at = static_cast<std::size_t>(h) & mask_;; at = (at + 1) & mask_) {
      const std::uint32_t slot = slots_[at];
      if (slot == 0) {
        const auto fresh = static_cast<std::uint32_t>(hashes_.size());
        hashes_.push_back(h);
        first_seen_.push_back(where);
        slots_[at] = fresh + 1;
        if (hashes_.size() * 2 > slots_.size()) grow();
        return fresh;
      }
      if (hashes_[slot - 1] == h && line_at(first_seen_[slot - 1]) == line) return slot - 1;
    }
  }

  // Twice the slots, every id placed again by its hash.
  void grow() {
    slots_.assign(slots_.size() * 2, 0);
    mask_ = slots_.size() - 1;
    for (std::size_t id = 0; id < hashes_.size(); ++id) {
      std::size_t at = static_cast<std::size_t>(hashes_[id]) & mask_;
      while (slots_[at] != 0) at = (at + 1) & mask_;
      slots_[at] = static_cast<std::uint32_t>(id + 1);
    }
  }

  const TextLines& old_lines_;
  const TextLines& new_lines_;
  std::vector<std::uint32_t> slots_;  // id + 1, or 0 for a free slot
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> first_seen_;
  std::size_t mask_ = 0;
};

// The new side's ids. Most new lines are the old line after the last one
// matched, so that one is compared first and the table is asked only for the
// rest; after a table answer, a few old lines ahead are searched for it, so
// the walk picks up again past a deleted or replaced line. The ids are the
// table's either way; only the number of lookups changes.
std::vector<std::uint32_t> new_side_ids(LineIds& id_of, const TextLines& old_lines,
                                        const std::vector<std::uint32_t>& old_ids, const TextLines& new_lines) {
  constexpr std::size_t kLookAhead = 4;
  std::vector<std::uint32_t> ids;
  ids.reserve(new_lines.size());
  std::size_t next = 0;
  for (std::size_t j = 0; j < new_lines.size(); ++j) {
    if (next < old_lines.size() && old_lines[next] == new_lines[j]) {
      ids.push_back(old_ids[next++]);
      continue;
    }
    const std::uint32_t id = id_of.new_id(j);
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

// Marks the lines of either side that the script changes.
struct ChangeMarks {
  std::vector<char> old_changed;
  std::vector<char> new_changed;
};

ChangeMarks mark_changes(const TextLines& old_lines, const TextLines& new_lines, std::size_t cost_limit) {
  // Equal lines get equal ids, so the search compares integers.
  LineIds id_of(old_lines, new_lines);
  std::vector<std::uint32_t> old_ids = id_of.old_ids();
  std::vector<std::uint32_t> new_ids = new_side_ids(id_of, old_lines, old_ids, new_lines);

  std::vector<char> old_has(id_of.size(), 0);
  std::vector<char> new_has(id_of.size(), 0);
  for (std::uint32_t id : old_ids) old_has[id] = 1;
  for (std::uint32_t id : new_ids) new_has[id] = 1;

  ChangeMarks marks{std::vector<char>(old_ids.size(), 0), std::vector<char>(new_ids.size(), 0)};
  const std::vector<std::uint32_t> old_kept = set_aside_unmatched(std::move(old_ids), new_has, marks.old_changed);
  const std::vector<std::uint32_t> new_kept = set_aside_unmatched(std::move(new_ids), old_has, marks.new_changed);

  std::vector<char> old_kept_changed(old_kept.size(), 0);
  std::vector<char> new_kept_changed(new_kept.size(), 0);
  if (cost_limit == 0) cost_limit = diff_cost_limit(old_kept.size() + new_kept.size());
  MiddleSnakeDiff search(old_kept, new_kept, old_kept_changed, new_kept_changed, cost_limit);
  search.run();
  mark_kept(old_kept_changed, marks.old_changed);
  mark_kept(new_kept_changed, marks.new_changed);
  return marks;
}

// Appends count changes of tag to runs, into the last run when it has the
// same tag (the lines of both then follow on).
void add_run(std::vector<LineRun>& runs, ChangeTag tag, std::size_t old_begin, std::size_t new_begin,
             std::size_t count) {
  if (count == 0) return;
  if (!runs.empty() && runs.back().tag == tag) {
    runs.back().count += count;
    return;
  }
  runs.push_back({tag, tag == ChangeTag::Insert ? LineChange::kNoLine : old_begin,
                  tag == ChangeTag::Delete ? LineChange::kNoLine : new_begin, count});
}

}  // namespace

std::size_t count_line_feeds(std::string_view text) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t count = 0;
  // The marks are the top bits of whole bytes: shifted down to ones, one
  // multiplication sums them into the top byte (the baseline instruction set
  // has no population count).
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    count += static_cast<std::size_t>(((line_feeds_in(data + at) >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (std::size_t at = size - size % 8; at < size; ++at) count += data[at] == '\n' ? 1 : 0;
  return count;
}

TextLines::TextLines(std::string_view text) : text_(text), line_feeds_(count_line_feeds(text)) {
  // Every "\n" ends one line; lone "\r"s are rare enough to grow for.
  bounds_.reserve(line_feeds_ + 2);
  bounds_.push_back(0);
  const char* const data = text.data();
  const std::size_t size = text.size();
  // Most texts hold no "\r" at all; then only "\n" ends lines.
  const bool has_cr = size != 0 && std::memchr(data, '\r', size) != nullptr;
  if (!has_cr) {
    // Then there is one line per "\n", counted above: the ends are written
    // straight into their places. Eight bytes at a time: lines are short, so
    // one search call per line would cost more than the search.
    bounds_.resize(line_feeds_ + 1);
    std::size_t* next = bounds_.data() + 1;
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
      for (std::uint64_t found = line_feeds_in(data + at); found != 0; found &= found - 1) {
        *next++ = at + static_cast<std::size_t>(std::countr_zero(found)) / 8 + 1;
      }
    }
    for (std::size_t at = size - size % 8; at < size; ++at) {
      if (data[at] == '\n') *next++ = at + 1;
    }
  } else {
    std::size_t start = 0;
    while (start < size) {
      const void* lf = std::memchr(data + start, '\n', size - start);
      const std::size_t stop = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : size;
      // Lone "\r"s before the "\n" (or the end) end lines of their own; the
      // one right before the "\n" belongs to it.
      for (;;) {
        const void* cr = std::memchr(data + start, '\r', stop - start);
        if (cr == nullptr) break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
        if (at + 1 == stop && stop < size) break;
        start = at + 1;
        bounds_.push_back(start);
      }
      if (stop == size) break;
      start = stop + 1;
      bounds_.push_back(start);
    }
  }
  if (bounds_.back() < size) bounds_.push_back(size);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  const TextLines lines(text);
  std::vector<std::string_view> views;
  views.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) views.push_back(lines[i]);
  return views;
}

std::size_t diff_cost_limit(std::size_t lines) {
  // Past the floor only above 16 million lines, where a few thousand steps
  // are nothing beside the search.
  std::size_t root = kDiffMinCostLimit;
  while (root * root < lines) ++root;
  return root;
}

LineScript diff_runs(std::string_view old_text, std::string_view new_text, std::size_t cost_limit) {
  LineScript script{TextLines(old_text), TextLines(new_text), {}};
  const ChangeMarks marks = mark_changes(script.old_lines, script.new_lines, cost_limit);
  const std::vector<char>& old_changed = marks.old_changed;
  const std::vector<char>& new_changed = marks.new_changed;
  const std::size_t n = script.old_lines.size();
  const std::size_t m = script.new_lines.size();

  // The unmarked lines of both sides pair up in order; between two pairs,
  // the marked old lines are yielded before the marked new ones.
  std::vector<LineRun>& runs = script.runs;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && !old_changed[i] && !new_changed[j]) {
      const std::size_t i0 = i;
      const std::size_t j0 = j;
      while (i < n && j < m && !old_changed[i] && !new_changed[j]) {
        ++i;
        ++j;
      }
      add_run(runs, ChangeTag::Equal, i0, j0, i - i0);
      continue;
    }
    const std::size_t i0 = i;
    while (i < n && old_changed[i]) ++i;
    add_run(runs, ChangeTag::Delete, i0, LineChange::kNoLine, i - i0);
    const std::size_t j0 = j;
    while (j < m && new_changed[j]) ++j;
    add_run(runs, ChangeTag::Insert, LineChange::kNoLine, j0, j - j0);
    // Unreachable while the marks pair up; guards the loop against a side
    // left with unmarked lines.
    if (j == j0 && (i == n || j == m)) {
      add_run(runs, ChangeTag::Delete, i, LineChange::kNoLine, n - i);
      add_run(runs, ChangeTag::Insert, LineChange::kNoLine, j, m - j);
      i = n;
      j = m;
    }
  }
  return script;
}

std::vector<LineChange> diff_lines(std::string_view old_text, std::string_view new_text, std::size_t cost_limit) {
  const LineScript script = diff_runs(old_text, new_text, cost_limit);
  std::vector<LineChange> changes;
  changes.reserve(script.old_lines.size() + script.new_lines.size());
  for (const LineRun& run : script.runs) {
    for (std::size_t k = 0; k < run.count; ++k) {
      switch (run.tag) {
        case ChangeTag::Equal:
          changes.push_back(
              {ChangeTag::Equal, run.old_begin + k, run.new_begin + k, script.old_lines[run.old_begin + k]});
          break;
        case ChangeTag::Delete:
          changes.push_back(
              {ChangeTag::Delete, run.old_begin + k, LineChange::kNoLine, script.old_lines[run.old_begin + k]});
          break;
        case ChangeTag::Insert:
          changes.push_back(
              {ChangeTag::Insert, LineChange::kNoLine, run.new_begin + k, script.new_lines[run.new_begin + k]});
          break;
      }
    }
  }
  return changes;
}

}  // namespace kestravon
