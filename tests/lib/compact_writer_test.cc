// The compact writer against nlohmann's own dump(-1, ' ', false, replace):
// the replies must not change by one byte.
#include "lib/compact_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace kestravon {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

template <class Json>
std::string reference(const Json& j) {
  return j.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

template <class Json>
std::string written(const Json& j) {
  std::string out;
  append_compact(out, j);
  return out;
}

TEST(CompactWriter, StringsMatchByteForByte) {
  struct Case {
    const char* name;
    std::string text;
  };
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

TEST(CompactWriter, AppendsAfterWhatIsThere) {
  std::string out = "x";
  append_compact(out, json{{"b", 1}, {"a", "\t"}});
  EXPECT_EQ(out, R"(x{"a":"\t","b":1})");
}

// Random bytes weighted towards the awkward ones, in random trees.
TEST(CompactWriter, RandomValuesMatchByteForByte) {
  std::mt19937 random(18);
  const std::string awkward =
      std::string("\x00\x1f\"\\\x7f\x80\xbf\xc0\xc2\xdf\xe0\xed\xef\xf0\xf4\xf5\xff\xa0\x9f", 19);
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
  std::function<ordered_json(int)> value = [&](int depth) -> ordered_json {
    switch (depth > 3 ? random() % 4 : random() % 6) {
      case 0:
        return text();
      case 1:
        return static_cast<std::int64_t>(random()) - (1LL << 31);
      case 2:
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

}  // namespace
}  // namespace kestravon
