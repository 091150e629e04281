#include "conflicts/diff_groups.h"

#include <algorithm>
#include <vector>

#include "conflicts/line_diff.h"
#include "lib/compact_writer.h"

namespace kestravon {

namespace {

// One operation: changes [begin, split) are its equal lines or its deletes,
// [split, end) its inserts.
struct Group {
  std::size_t begin;
  std::size_t split;
  std::size_t end;

  bool equal(const std::vector<LineChange>& changes) const { return changes[begin].tag == ChangeTag::Equal; }
  std::size_t deleted() const { return split - begin; }
  std::size_t inserted() const { return end - split; }
};

// A maximal run of equal changes is one group; otherwise a run of deletes (maybe
// empty) and the run of inserts right after it (maybe empty).
std::vector<Group> group_changes(const std::vector<LineChange>& changes) {
  std::vector<Group> groups;
  std::size_t i = 0;
  while (i < changes.size()) {
    Group g{i, i, i};
    if (changes[i].tag == ChangeTag::Equal) {
      while (i < changes.size() && changes[i].tag == ChangeTag::Equal) ++i;
      g.split = g.end = i;
    } else {
      while (i < changes.size() && changes[i].tag == ChangeTag::Delete) ++i;
      g.split = i;
      while (i < changes.size() && changes[i].tag == ChangeTag::Insert) ++i;
      g.end = i;
    }
    groups.push_back(g);
  }
  return groups;
}

std::uint64_t change_count_of(const std::vector<LineChange>& changes, const std::vector<Group>& groups) {
  std::uint64_t count = 0;
  for (const Group& g : groups) {
    if (!g.equal(changes)) count += std::max(g.deleted(), g.inserted());
  }
  return count;
}

// The keys below are written in ascending byte order, as write_compact sorts them.
void put_numbered(CompactSink& out, const std::vector<LineChange>& changes, std::size_t from, std::size_t to,
                  bool old_side) {
  out.put('[');
  for (std::size_t i = from; i < to; ++i) {
    if (i != from) out.put(',');
    out.put(R"({"num":)");
    out.number(static_cast<std::uint64_t>((old_side ? changes[i].old_index : changes[i].new_index) + 1));
    out.put(R"(,"text":)");
    out.text(display_text(changes[i].text));
    out.put('}');
  }
  out.put(']');
}

void put_group(CompactSink& out, const std::vector<LineChange>& changes, const Group& g) {
  if (g.equal(changes)) {
    out.put(R"({"lines":[)");
    for (std::size_t i = g.begin; i < g.end; ++i) {
      if (i != g.begin) out.put(',');
      out.put(R"({"local_num":)");
      out.number(static_cast<std::uint64_t>(changes[i].old_index + 1));
      out.put(R"(,"text":)");
      out.text(display_text(changes[i].text));
      out.put(R"(,"zip_num":)");
      out.number(static_cast<std::uint64_t>(changes[i].new_index + 1));
      out.put('}');
    }
    out.put(R"(],"type":"equal"})");
  } else if (g.deleted() != 0 && g.inserted() != 0) {
    out.put(R"({"local_lines":)");
    put_numbered(out, changes, g.begin, g.split, true);
    out.put(R"(,"type":"replace","zip_lines":)");
    put_numbered(out, changes, g.split, g.end, false);
    out.put('}');
  } else if (g.deleted() != 0) {
    out.put(R"({"local_lines":)");
    put_numbered(out, changes, g.begin, g.split, true);
    out.put(R"(,"type":"delete"})");
  } else {
    out.put(R"({"type":"insert","zip_lines":)");
    put_numbered(out, changes, g.split, g.end, false);
    out.put('}');
  }
}

std::size_t decimal_digits(std::size_t n) {
  std::size_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

// The reply's length when no text needs an escape, which is the common case;
// escapes only grow the buffer. A close guess keeps the pages touched to the
// ones the reply fills.
std::size_t expected_size(const std::string& file_path, const std::vector<LineChange>& changes) {
  const std::size_t number = decimal_digits(changes.size() + 1);
  std::size_t n = 160 + file_path.size();
  for (const LineChange& c : changes) {
    // {"local_num":N,"text":"...","zip_num":M}, or {"num":N,"text":"..."}, and a comma
    n += c.text.size() + (c.tag == ChangeTag::Equal ? 37 + 2 * number : 20 + number);
  }
  return n;
}

KeyedObject numbered(std::size_t index, std::string_view line) {
  KeyedObject out = KeyedObject::object();
  out["num"] = static_cast<std::uint64_t>(index + 1);
  out["text"] = std::string(display_text(line));
  return out;
}

// The reply of the changes of local_text against zip_text, written to sink.
void put_config_diff_reply(CompactSink& sink, const std::string& file_path, std::string_view local_text,
                           std::string_view zip_text, const std::vector<LineChange>& changes) {
  const std::vector<Group> groups = group_changes(changes);
  sink.put(R"({"change_count":)");
  sink.number(change_count_of(changes, groups));
  sink.put(R"(,"file_path":)");
  sink.text(file_path);
  sink.put(R"(,"local_line_count":)");
  sink.number(count_lines(local_text));
  sink.put(R"(,"operations":[)");
  for (std::size_t k = 0; k < groups.size(); ++k) {
    if (k != 0) sink.put(',');
    put_group(sink, changes, groups[k]);
  }
  sink.put(R"(],"zip_line_count":)");
  sink.number(count_lines(zip_text));
  sink.put('}');
  sink.finish();
}

}  // namespace

std::uint64_t count_lines(std::string_view text) {
  const auto endings = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  return endings + ((!text.empty() && text.back() != '\n') ? 1 : 0);
}

std::string_view display_text(std::string_view line) {
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void append_config_diff_reply(std::string& out, const std::string& file_path, std::string_view local_text,
                              std::string_view zip_text) {
  const std::vector<LineChange> changes = diff_lines(local_text, zip_text);
  CompactSink sink(out, expected_size(file_path, changes));
  put_config_diff_reply(sink, file_path, local_text, zip_text, changes);
}

void write_config_diff_reply(ReplyWriter& writer, const std::string& file_path, std::string_view local_text,
                             std::string_view zip_text, std::size_t chunk) {
  const std::vector<LineChange> changes = diff_lines(local_text, zip_text);
  CompactSink sink(writer, chunk);
  put_config_diff_reply(sink, file_path, local_text, zip_text, changes);
}

KeyedObject config_diff_reply(const std::string& file_path, std::string_view local_text, std::string_view zip_text) {
  const std::vector<LineChange> changes = diff_lines(local_text, zip_text);
  const std::vector<Group> groups = group_changes(changes);
  KeyedObject operations = KeyedObject::array();
  for (const Group& g : groups) {
    KeyedObject group = KeyedObject::object();
    if (g.equal(changes)) {
      KeyedObject lines = KeyedObject::array();
      for (std::size_t i = g.begin; i < g.end; ++i) {
        KeyedObject line = KeyedObject::object();
        line["local_num"] = static_cast<std::uint64_t>(changes[i].old_index + 1);
        line["zip_num"] = static_cast<std::uint64_t>(changes[i].new_index + 1);
        line["text"] = std::string(display_text(changes[i].text));
        lines.push_back(std::move(line));
      }
      group["type"] = "equal";
      group["lines"] = std::move(lines);
    } else {
      KeyedObject deleted = KeyedObject::array();
      KeyedObject inserted = KeyedObject::array();
      for (std::size_t i = g.begin; i < g.split; ++i) {
        deleted.push_back(numbered(changes[i].old_index, changes[i].text));
      }
      for (std::size_t i = g.split; i < g.end; ++i) {
        inserted.push_back(numbered(changes[i].new_index, changes[i].text));
      }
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
  reply["change_count"] = change_count_of(changes, groups);
  reply["file_path"] = file_path;
  reply["local_line_count"] = count_lines(local_text);
  reply["operations"] = std::move(operations);
  reply["zip_line_count"] = count_lines(zip_text);
  return reply;
}

}  // namespace kestravon
