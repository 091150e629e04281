// The reply of the configuration diff: two texts' line diff grouped into
// equal, delete, insert and replace runs, with line numbers from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/compact_writer.h"
#include "lib/json_forms.h"

namespace kestravon {

// Lines as the reply counts them: pieces ended by "\n", plus a last piece
// without one when it is not empty. A lone "\r" ends no line here.
[[nodiscard]] std::uint64_t count_lines(std::string_view text);

// A line as the reply shows it: trailing "\n"s removed, then trailing "\r"s.
[[nodiscard]] std::string_view display_text(std::string_view line);

// The compact text of the ConfigDiff below, written straight from the line
// changes with no value in between: the same bytes as write_compact of
// config_diff_reply, appended to out.
void append_config_diff_reply(std::string& out, const std::string& file_path, std::string_view local_text,
                              std::string_view zip_text);

// The same bytes handed to writer in pieces of at most chunk bytes as they are
// written, so that the whole reply is never held. The diff is complete before
// the first byte goes out.
void write_config_diff_reply(ReplyWriter& writer, const std::string& file_path, std::string_view local_text,
                             std::string_view zip_text, std::size_t chunk = kReplyChunkBytes);

// The ConfigDiff object (keys sorted): file_path, both line counts, the
// grouped operations of the diff of local_text (old) against zip_text (new)
// and change_count, the sum over non-equal groups of the larger side.
[[nodiscard]] KeyedObject config_diff_reply(const std::string& file_path, std::string_view local_text,
                                            std::string_view zip_text);

}  // namespace kestravon
