/*
 * Builds the configuration-diff reply from the line runs of diff_runs. group_runs folds each
 * delete run with the insert run right after it, so a changed stretch becomes one replace group
 * instead of two. append_config_diff_reply and write_config_diff_reply stream compact text through
 * put_config_diff_reply into a CompactSink, either into a string sized ahead by expected_size or
 * out to a writer in chunks. config_diff_reply builds the same reply as a KeyedObject. The
 * streamed writers put every key in byte order by hand, so that their bytes match the sorted
 * object.
 */
#include "conflicts/diff_groups.h"

#include <algorithm>
#include <vector>

#include "conflicts/line_diff.h"
#include "lib/compact_writer.h"

namespace kestravon {

namespace {

// One operation: a run of equal lines, or deleted old lines [old_begin,
// old_begin + deleted) and inserted new lines [new_begin, new_begin + inserted)
// (either maybe none).
struct Group {
  bool equal = false;
  std::size_t old_begin = 0;
  std::size_t deleted = 0;  // for an equal group, its length on both sides
  std::size_t new_begin = 0;
  std::size_t inserted = 0;
};

// A run of equal changes is one group; otherwise a run of deletes (maybe
// none) and the run of inserts right after it (maybe none).
std::vector<Group> group_runs(const std::vector<LineRun>& runs) {
  std::vector<Group> groups;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const LineRun& run = runs[k];
    Group g;
    if (run.tag == ChangeTag::Equal) {
      // An equal run has the same length on both sides, so that length goes in deleted and
      // inserted stays 0.
      g = {true, run.old_begin, run.count, run.new_begin, 0};
    } else if (run.tag == ChangeTag::Insert) {
      g.new_begin = run.new_begin;
      g.inserted = run.count;
    } else {
      g.old_begin = run.old_begin;
      g.deleted = run.count;
      // A delete run followed at once by an insert run becomes one group, and k skips the insert;
      // runs Delete(2), Insert(3) give deleted 2 and inserted 3, written as "replace". An insert
      // run with no delete before it gives a group with deleted 0.
      if (k + 1 < runs.size() && runs[k + 1].tag == ChangeTag::Insert) {
        g.new_begin = runs[k + 1].new_begin;
        g.inserted = runs[k + 1].count;
        ++k;
      }
    }
    groups.push_back(g);
  }
  return groups;
}

std::uint64_t change_count_of(const std::vector<Group>& groups) {
  std::uint64_t count = 0;
  for (const Group& g : groups) {
    // Only the larger side counts: a replace of 2 old lines by 3 new ones adds 3, and a pure
    // delete of 4 lines adds 4.
    if (!g.equal) count += std::max(g.deleted, g.inserted);
  }
  return count;
}

// The keys below are written in ascending byte order, as write_compact sorts them.
void put_numbered(CompactSink& out, const TextLines& lines, std::size_t from, std::size_t count) {
  out.put('[');
  for (std::size_t i = from; i < from + count; ++i) {
    if (i != from) out.put(',');
    out.put(R"({"num":)");
    // The zero-based index i becomes the number shown, so the first line is num 1.
    out.number(static_cast<std::uint64_t>(i + 1));
    out.put(R"(,"text":)");
    out.text(display_text(lines[i]));
    out.put('}');
  }
  out.put(']');
}

void put_group(CompactSink& out, const LineScript& script, const Group& g) {
  if (g.equal) {
    // Equal lines share the same bytes, so the old side's line supplies the text for both numbers.
    out.put(R"({"lines":[)");
    for (std::size_t k = 0; k < g.deleted; ++k) {
      if (k != 0) out.put(',');
      out.put(R"({"local_num":)");
      out.number(static_cast<std::uint64_t>(g.old_begin + k + 1));
      out.put(R"(,"text":)");
      out.text(display_text(script.old_lines[g.old_begin + k]));
      out.put(R"(,"zip_num":)");
      out.number(static_cast<std::uint64_t>(g.new_begin + k + 1));
      out.put('}');
    }
    out.put(R"(],"type":"equal"})");
  } else if (g.deleted != 0 && g.inserted != 0) {
    out.put(R"({"local_lines":)");
    put_numbered(out, script.old_lines, g.old_begin, g.deleted);
    out.put(R"(,"type":"replace","zip_lines":)");
    put_numbered(out, script.new_lines, g.new_begin, g.inserted);
    out.put('}');
  } else if (g.deleted != 0) {
    out.put(R"({"local_lines":)");
    put_numbered(out, script.old_lines, g.old_begin, g.deleted);
    out.put(R"(,"type":"delete"})");
  } else {
    out.put(R"({"type":"insert","zip_lines":)");
    put_numbered(out, script.new_lines, g.new_begin, g.inserted);
    out.put('}');
  }
}

// At least one digit: 0 and 9 give 1, 10 gives 2, 12345 gives 5.
std::size_t decimal_digits(std::size_t n) {
  std::size_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

std::size_t text_bytes(const TextLines& lines, std::size_t from, std::size_t count) {
  std::size_t n = 0;
  for (std::size_t i = from; i < from + count; ++i) n += lines[i].size();
  return n;
}

// The reply's length when no text needs an escape, which is the common case;
// escapes only grow the buffer. A close guess keeps the pages touched to the
// ones the reply fills.
std::size_t expected_size(const std::string& file_path, const LineScript& script, const std::vector<Group>& groups) {
  // One width is used for every number. It is the width of a bound above any line number: 40 old
  // and 59 new lines give 100, so 3 digits.
  const std::size_t number = decimal_digits(script.old_lines.size() + script.new_lines.size() + 1);
  // A fixed allowance for the outer keys and the two counts, plus the path itself.
  std::size_t n = 160 + file_path.size();
  for (const Group& g : groups) {
    // {"local_num":N,"text":"...","zip_num":M}, or {"num":N,"text":"..."}, and a comma
    if (g.equal) {
      // Each equal line costs its text plus a fixed overhead and two numbers: 3 lines with 2-digit
      // numbers add their text bytes plus 3 × (37 + 4) = 123.
      n += text_bytes(script.old_lines, g.old_begin, g.deleted) + g.deleted * (37 + 2 * number);
    } else {
      n += text_bytes(script.old_lines, g.old_begin, g.deleted) +
           text_bytes(script.new_lines, g.new_begin, g.inserted) + (g.deleted + g.inserted) * (20 + number);
    }
  }
  return n;
}

// The object form of one entry that put_numbered writes, used by config_diff_reply.
KeyedObject numbered(std::size_t index, std::string_view line) {
  KeyedObject out = KeyedObject::object();
  out["num"] = static_cast<std::uint64_t>(index + 1);
  out["text"] = std::string(display_text(line));
  return out;
}

// count_lines of the text that lines were cut from, without another pass over it.
std::uint64_t line_count_of(const TextLines& lines, std::string_view text) {
  // The line feeds were counted when the lines were cut, so only the last byte needs checking:
  // "a\nb" gives 1 + 1 = 2, "a\n" gives 1 and "" gives 0, the same as count_lines.
  return lines.line_feeds() + ((!text.empty() && text.back() != '\n') ? 1 : 0);
}

// The reply of script (local_text against zip_text), written to sink.
void put_config_diff_reply(CompactSink& sink, const std::string& file_path, std::string_view local_text,
                           std::string_view zip_text, const LineScript& script, const std::vector<Group>& groups) {
  // The keys come in byte order: change_count, file_path, local_line_count, operations,
  // zip_line_count.
  sink.put(R"({"change_count":)");
  sink.number(change_count_of(groups));
  sink.put(R"(,"file_path":)");
  sink.text(file_path);
  sink.put(R"(,"local_line_count":)");
  sink.number(line_count_of(script.old_lines, local_text));
  sink.put(R"(,"operations":[)");
  for (std::size_t k = 0; k < groups.size(); ++k) {
    if (k != 0) sink.put(',');
    put_group(sink, script, groups[k]);
  }
  sink.put(R"(],"zip_line_count":)");
  sink.number(line_count_of(script.new_lines, zip_text));
  sink.put('}');
  sink.finish();
}

}  // namespace

std::uint64_t count_lines(std::string_view text) {
  const auto endings = static_cast<std::uint64_t>(count_line_feeds(text));
  // "a\nb" gives 2, "a\n\n" gives 2 and "" gives 0; a text ending without "\n" adds its last
  // piece.
  return endings + ((!text.empty() && text.back() != '\n') ? 1 : 0);
}

std::string_view display_text(std::string_view line) {
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void append_config_diff_reply(std::string& out, const std::string& file_path, std::string_view local_text,
                              std::string_view zip_text) {
  // The diff runs once, before any byte is written. Both the grouping and the size guess read the
  // same script.
  const LineScript script = diff_runs(local_text, zip_text);
  const std::vector<Group> groups = group_runs(script.runs);
  CompactSink sink(out, expected_size(file_path, script, groups));
  put_config_diff_reply(sink, file_path, local_text, zip_text, script, groups);
}

void write_config_diff_reply(ReplyWriter& writer, const std::string& file_path, std::string_view local_text,
                             std::string_view zip_text, std::size_t chunk) {
  const LineScript script = diff_runs(local_text, zip_text);
  const std::vector<Group> groups = group_runs(script.runs);
  // Nothing is sized ahead here: the sink hands the reply to writer in pieces of at most chunk
  // bytes.
  CompactSink sink(writer, chunk);
  put_config_diff_reply(sink, file_path, local_text, zip_text, script, groups);
}

KeyedObject config_diff_reply(const std::string& file_path, std::string_view local_text, std::string_view zip_text) {
  const LineScript script = diff_runs(local_text, zip_text);
  const std::vector<Group> groups = group_runs(script.runs);
  KeyedObject operations = KeyedObject::array();
  for (const Group& g : groups) {
    KeyedObject group = KeyedObject::object();
    // The object keys are sorted, so the order they are assigned in does not matter. The streamed
    // writers must match this order.
    if (g.equal) {
      KeyedObject lines = KeyedObject::array();
      for (std::size_t k = 0; k < g.deleted; ++k) {
        KeyedObject line = KeyedObject::object();
        line["local_num"] = static_cast<std::uint64_t>(g.old_begin + k + 1);
        line["zip_num"] = static_cast<std::uint64_t>(g.new_begin + k + 1);
        line["text"] = std::string(display_text(script.old_lines[g.old_begin + k]));
        lines.push_back(std::move(line));
      }
      group["type"] = "equal";
      group["lines"] = std::move(lines);
    } else {
      KeyedObject deleted = KeyedObject::array();
      KeyedObject inserted = KeyedObject::array();
      for (std::size_t i = g.old_begin; i < g.old_begin + g.deleted; ++i) {
        deleted.push_back(numbered(i, script.old_lines[i]));
      }
      for (std::size_t i = g.new_begin; i < g.new_begin + g.inserted; ++i) {
        inserted.push_back(numbered(i, script.new_lines[i]));
      }
      // The type comes from the same rule as put_group, tested on empty arrays instead of counts,
      // so both forms agree.
      if (!deleted.empty() && !inserted.empty()) {
        group["type"] = "replace";
        group["local_lines"] = std::move(deleted);
        group["zip_lines"] = std::move(inserted);
      } else if (!deleted.empty()) {
        group["type"] = "delete";
        group["local_lines"] = std::move(deleted);
      } else {
        group["type"] = "insert";
        group["zip_lines"] = std::move(inserted);
      }
    }
    operations.push_back(std::move(group));
  }

  KeyedObject reply = KeyedObject::object();
  reply["change_count"] = change_count_of(groups);
  reply["file_path"] = file_path;
  // count_lines recounts the whole text here, where the streamed path reuses TextLines' count; the
  // result is the same.
  reply["local_line_count"] = count_lines(local_text);
  reply["operations"] = std::move(operations);
  reply["zip_line_count"] = count_lines(zip_text);
  return reply;
}

}  // namespace kestravon
