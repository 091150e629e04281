// The compact writer against nlohmann's own dump(-1, ' ', false, replace):
// the replies must not change by one byte.
#include "lib/compact_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kestravon {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The reference output: indent -1 gives compact output with no spaces or newlines, ensure_ascii
// false leaves valid non-ASCII bytes as UTF-8, and the replace handler turns invalid UTF-8 into
// replacement characters instead of throwing, so any input has an expected result.
template <class Json>
std::string reference(const Json& j) {
  return j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// Starts from an empty string, so the result is only what append_compact adds for j;
// AppendsAfterWhatIsThere covers a target that already holds text.
template <class Json>
std::string written(const Json& j) {
  std::string out;
  append_compact(out, j);
  return out;
}

// Each case is written twice: once as a JSON string value through append_compact and once as raw
// text through append_json_string. Both must equal the reference dump, so the two paths must
// escape and replace bad bytes the same way.
TEST(CompactWriter, StringsMatchByteForByte) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The controls case passes an explicit length of 7 because its first byte is NUL, which would
  // end a plain char-pointer string. The continuation case is split into two literals so "b" is
  // not read as part of the preceding hex escape.
  const Case cases[] = {
      {"empty", ""},
      {"plain", "resources/[cat]/res/client/main.lua"},
      {"short escapes", "\b\t\n\f\r\"\\"},
      {"every other control", std::string("\x00\x01\x07\x0b\x0e\x1a\x1f", 7)},
      {"solidus and DEL", "a/b\x7f"},
      {"two, three and four byte UTF-8", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"lone continuation bytes",
       "a\x80\xbf"
       "b"},
      {"overlong and never-valid leads", "\xc0\xaf\xc1\xbf\xf5\x80\xff\xfe"},
      {"cut off at the end", "abc\xe2\x82"},
      {"cut off before ASCII", "\xf0\x9f\x98x"},
      {"cut off before a lead", "\xe2\x82\xe2\x82\xac"},
      {"surrogates are not UTF-8", "\xed\xa0\x80\xed\x9f\xbf"},
      {"above U+10FFFF", "\xf4\x90\x80\x80\xf4\x8f\xbf\xbf"},
      {"E0 and F0 lower bounds", "\xe0\x9f\xbf\xe0\xa0\x80\xf0\x8f\xbf\xbf\xf0\x90\x80\x80"},
      {"escape after invalid", "\xff\n\xc3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json j = c.text;
    EXPECT_EQ(written(j), reference(j));
    std::string direct;
    append_json_string(direct, c.text);
    EXPECT_EQ(direct, reference(j));
  }
}

// Plain text is scanned eight bytes at a time: every byte value at every
// place within and around a word, next to plain bytes on both sides.
TEST(CompactWriter, EveryByteAtEveryOffsetMatches) {
  // 256 byte values times 18 offsets. A length of 18 spans two eight-byte words plus two tail
  // bytes, so the odd byte falls at the start, middle and end of a word and in the tail. ASSERT
  // stops at the first mismatch, and the message names the byte and the offset.
  for (int c = 0; c < 256; ++c) {
    for (std::size_t at = 0; at < 18; ++at) {
      std::string text(18, 'a');
      text[at] = static_cast<char>(c);
      const json j = text;
      ASSERT_EQ(written(j), reference(j)) << "byte " << c << " at " << at;
      std::string direct;
      append_json_string(direct, text);
      ASSERT_EQ(direct, reference(j)) << "byte " << c << " at " << at;
    }
  }
}

// Each value is first checked in ordered_json insertion order. It is then reparsed into json,
// whose objects keep keys sorted. The writer must follow whatever key order the value type holds.
// The "deep" case nests 201 levels.
TEST(CompactWriter, ScalarsAndNestingMatchByteForByte) {
  struct Case {
    const char* name;
    ordered_json value;
  };
  const Case cases[] = {
      {"null", nullptr},
      {"booleans", ordered_json::array({true, false})},
      {"integer limits", ordered_json::array({std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}, 0,
                                              std::numeric_limits<std::int64_t>::max()})},
      {"unsigned limit", std::numeric_limits<std::uint64_t>::max()},
      {"floats", ordered_json::array({0.0, -0.0, 1.0, 0.1, 2.5e-300, 1e300, 123456789.125, -3.75})},
      {"not finite",
       ordered_json::array({std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})},
      {"empty containers", ordered_json::array({ordered_json::object(), ordered_json::array(), ""})},
      {"insertion order kept", ordered_json{{"z", 1}, {"a", {{"y", ordered_json::array({1, "\n"})}, {"b", nullptr}}}}},
      {"keys escaped", ordered_json{{"k\"\x01\xff", "v"}}},
      {"deep", ordered_json::parse(std::string(200, '[') + "{\"a\":1}" + std::string(200, ']'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.value), reference(c.value));
    const json sorted = json::parse(c.value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
    EXPECT_EQ(written(sorted), reference(sorted));
  }
}

// The prefix "x" is kept. The json object writes "a" before "b" even though "a" was inserted
// second, and the tab becomes the two-character escape.
TEST(CompactWriter, AppendsAfterWhatIsThere) {
  std::string out = "x";
  append_compact(out, json{{"b", 1}, {"a", "\t"}});
  EXPECT_EQ(out, R"(x{"a":"\t","b":1})");
}

// Random bytes weighted towards the awkward ones, in random trees.
TEST(CompactWriter, RandomValuesMatchByteForByte) {
  // The fixed seed makes each run build the same 2000 trees, so a reported round number can be
  // reproduced.
  std::mt19937 random(18);
  const std::string awkward =
      std::string("\x00\x1f\"\\\x7f\x80\xbf\xc0\xc2\xdf\xe0\xed\xef\xf0\xf4\xf5\xff\xa0\x9f", 19);
  // Each string is 0 to 23 bytes long. Each byte has a one-in-four chance of coming from the
  // awkward set, one in four of being any byte, and otherwise is a lowercase letter.
  auto text = [&] {
    std::string s;
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) {
      const unsigned roll = random() % 4;
      s.push_back(roll == 0   ? awkward[random() % awkward.size()]
                  : roll == 1 ? static_cast<char>(random() % 256)
                              : static_cast<char>('a' + random() % 26));
    }
    return s;
  };
  // Below depth 4 all six kinds can be drawn. From depth 4 on only cases 0 to 3 (the leaves) are
  // possible, so recursion always ends.
  std::function<ordered_json(int)> value = [&](int depth) -> ordered_json {
    switch (depth > 3 ? random() % 4 : random() % 6) {
      case 0:
        return text();
      case 1:
        // random() yields 32-bit values, so subtracting 2^31 spreads integers over [-2^31,
        // 2^31-1], negatives included.
        return static_cast<std::int64_t>(random()) - (1LL << 31);
      case 2:
        // Two 32-bit draws are joined into one 64-bit unsigned value, so numbers above the int64
        // range are covered too.
        return static_cast<std::uint64_t>(random()) << 32 | random();
      case 3:
        return nullptr;
      case 4: {
        ordered_json a = ordered_json::array();
        for (unsigned n = random() % 5; n > 0; --n) a.push_back(value(depth + 1));
        return a;
      }
      default: {
        ordered_json o = ordered_json::object();
        // Keys are random text, so a repeated key overwrites its member and the object may end up
        // with fewer than n entries.
        for (unsigned n = random() % 5; n > 0; --n) o[text()] = value(depth + 1);
        return o;
      }
    }
  };
  for (int round = 0; round < 2000; ++round) {
    const ordered_json v = value(0);
    const std::string expected = reference(v);
    ASSERT_EQ(written(v), expected) << "round " << round;
  }
}

// What a sink hands its writer: every piece, in order.
class RecordingWriter final : public ReplyWriter {
 public:
  // Each piece is copied into its own string, so the recording does not depend on the lifetime of
  // the bytes passed in.
  void write(std::string_view bytes) override { pieces.emplace_back(bytes); }
  std::string joined() const {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }
  std::vector<std::string> pieces;
};

// The same writes through a writer, whatever the chunk, give the same bytes as
// into a string; pieces are never empty and stay within the chunk unless a
// single write is longer.
TEST(CompactWriter, WriterReceivesTheSameBytesInChunks) {
  // long_plain is 300 bytes, longer than most chunk sizes tried. Each of the 150 newlines in
  // long_escaped expands to a two-byte escape, and invalid and multi-byte UTF-8 follow them.
  const std::string long_plain(300, 'p');
  const std::string long_escaped = std::string(150, '\n') + "\xff\xc3\xa9";
  // The same calls are replayed against every sink. finish ends each run so that any buffered
  // bytes reach the target.
  auto write_all = [&](CompactSink& sink) {
    sink.put('{');
    for (int i = 0; i < 40; ++i) {
      sink.put(R"("key":)");
      sink.number(static_cast<std::uint64_t>(static_cast<std::uint64_t>(i) * 1000000007U));
      sink.put(',');
      sink.number(std::int64_t{-i});
      sink.text(i % 7 == 0 ? long_plain : i % 7 == 1 ? long_escaped : "t\"" + std::to_string(i));
    }
    sink.put(long_plain);
    sink.put('}');
    sink.finish();
  };
  std::string expected;
  {
    CompactSink sink(expected);
    write_all(sink);
  }
  // The longest single write is long_plain, both through put and through text.
  const std::size_t longest_write = long_plain.size();
  // Chunk sizes include zero, sizes around 32, sizes just under and over the 300-byte write, and
  // the default. The allowed piece size is the largest of the chunk, 32 and 300. So a chunk below
  // 32, zero included, may still yield 32-byte pieces, and a longer write may arrive whole.
  for (const std::size_t chunk : {std::size_t{0}, std::size_t{32}, std::size_t{33}, std::size_t{100}, std::size_t{299},
                                  std::size_t{301}, kReplyChunkBytes}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    RecordingWriter writer;
    {
      CompactSink sink(writer, chunk);
      write_all(sink);
    }
    EXPECT_EQ(writer.joined(), expected);
    for (const std::string& piece : writer.pieces) {
      EXPECT_FALSE(piece.empty());
      EXPECT_LE(piece.size(), std::max({chunk, std::size_t{32}, longest_write}));
    }
    // At the default chunk size the whole reply must arrive as exactly one piece.
    if (chunk == kReplyChunkBytes) {
      EXPECT_EQ(writer.pieces.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace kestravon
