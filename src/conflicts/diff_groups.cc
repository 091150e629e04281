#include "conflicts/diff_groups.h"

#include <algorithm>
#include <vector>

#include "conflicts/line_diff.h"

namespace kestravon {

namespace {

KeyedObject numbered(std::size_t index, std::string_view line) {
  KeyedObject out = KeyedObject::object();
  out["num"] = static_cast<std::uint64_t>(index + 1);
  out["text"] = std::string(display_text(line));
  return out;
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

KeyedObject config_diff_reply(const std::string& file_path, std::string_view local_text, std::string_view zip_text) {
  const std::vector<LineChange> changes = diff_lines(local_text, zip_text);
  KeyedObject operations = KeyedObject::array();
  std::uint64_t change_count = 0;

  std::size_t i = 0;
  while (i < changes.size()) {
    KeyedObject group = KeyedObject::object();
    if (changes[i].tag == ChangeTag::Equal) {
      KeyedObject lines = KeyedObject::array();
      for (; i < changes.size() && changes[i].tag == ChangeTag::Equal; ++i) {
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
      for (; i < changes.size() && changes[i].tag == ChangeTag::Delete; ++i) {
        deleted.push_back(numbered(changes[i].old_index, changes[i].text));
      }
      for (; i < changes.size() && changes[i].tag == ChangeTag::Insert; ++i) {
        inserted.push_back(numbered(changes[i].new_index, changes[i].text));
      }
      change_count += std::max(deleted.size(), inserted.size());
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
  reply["change_count"] = change_count;
  reply["file_path"] = file_path;
  reply["local_line_count"] = count_lines(local_text);
  reply["operations"] = std::move(operations);
  reply["zip_line_count"] = count_lines(zip_text);
  return reply;
}

}  // namespace kestravon
