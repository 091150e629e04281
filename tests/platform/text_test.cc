/*
 * Checks the text helpers against tables of byte strings. It covers UTF-8 validity, lossy decoding
 * with one replacement character per maximal bad subpart, full lower-case mapping with its
 * ends-with and equality shortcuts, and CP437 decoding. The checks cross-link: lossy output must
 * itself be valid UTF-8, and the shortcuts must agree with full lower-casing of the same text.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text/cp437.h"
#include "platform/text/lossy_path.h"
#include "platform/text/lower_case.h"
#include "platform/text/utf8.h"

namespace kestravon {
namespace {

// The replacement character U+FFFD in UTF-8, which each bad subpart turns into.
const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Test, ValidityFollowsTheWellFormedTable) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"ascii", "local x = 1\n", true},
      {"long ascii then bad", std::string(40, 'a') + "\xC0\xAF", false},
      {"two-byte", "\xC3\xA9", true},
      {"three-byte", "\xE2\x82\xAC", true},
      {"four-byte", "\xF0\x9F\x98\x80", true},
      {"max code point", "\xF4\x8F\xBF\xBF", true},
      {"above max", "\xF4\x90\x80\x80", false},
      {"overlong two", "\xC1\xBF", false},
      {"overlong three", "\xE0\x9F\xBF", false},
      {"overlong four", "\xF0\x8F\xBF\xBF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"last before surrogates", "\xED\x9F\xBF", true},
      {"lone continuation", "\x80", false},
      {"cut at end", "abc\xE2\x82", false},
      {"F5 lead", "\xF5\x80\x80\x80", false},
      {"NUL is valid", std::string("a\0b", 3), true},
  };
  // Overlong forms, surrogates, code points above the maximum and an F5 lead byte are all invalid.
  // An embedded NUL is valid, and the three-argument string constructor keeps it in the bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  }
}

// A well-started but truncated sequence becomes one replacement. Each byte that can neither start
// nor continue a sequence becomes one of its own. A surrogate lead is rejected at its second byte,
// so all three bytes are replaced separately.
TEST(Utf8Test, ReplacesEachMaximalSubpart) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"valid untouched", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"truncated three-byte is one", "a\xE2\x82z", "a" + kFffd + "z"},
      {"two bad bytes are two", "\xFF\xFE", kFffd + kFffd},
      {"overlong lead alone", "\xC0\xAF", kFffd + kFffd},
      {"surrogate is three", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"truncated four-byte then ascii", "\xF0\x9F\x98!", kFffd + "!"},
      {"cut at the end", "ok\xF0\x9F", "ok" + kFffd},
      {"valid after invalid", "\x80\xC3\xA9", kFffd + "\xC3\xA9"},
      // The Unicode standard's own example: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64.
      {"standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + kFffd + kFffd + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One table feeds three forms: lossy_utf8, and lossy_path_text on both a view and a filesystem
    // path. All three must agree, and the result must pass the validity check.
    EXPECT_EQ(lossy_utf8(c.bytes), c.text);
    EXPECT_EQ(lossy_path_text(std::string_view(c.bytes)), c.text);
    EXPECT_EQ(lossy_path_text(std::filesystem::path(c.bytes)), c.text);
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.bytes)));
  }
}

TEST(LowerCaseTest, UsesFullMappings) {
  struct Case {
    const char* input;
    const char* lower;
  } cases[] = {
      {"CONFIG/Vehicles.LUA", "config/vehicles.lua"},
      {"FXMANIFEST.LUA", "fxmanifest.lua"},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                // ÉTÉ → été
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                   // İ → i + combining dot above
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // ΣΑΣ → σας, final sigma
      {"\xE2\x84\xAA", "k"},                                     // Kelvin sign
      {"already lower", "already lower"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(to_lower_full(c.input), c.lower);
    // The buffer form gives the same, whatever the buffer held before.
    std::string buffer = "PREVIOUS TEXT LONGER THAN ANY INPUT \xC4\xB0";
    to_lower_full(c.input, buffer);
    EXPECT_EQ(buffer, c.lower);
  }
  // Replacement characters from lossy names pass through.
  EXPECT_EQ(to_lower_full("A" + kFffd + "B"), "a" + kFffd + "b");
}

TEST(LowerCaseTest, EndsAndEqualsAsTheLowerCasedText) {
  struct Case {
    std::string text;
    const char* suffix;
    bool ends;
    bool equals;
  } cases[] = {
      {"FXMANIFEST.LUA", "fxmanifest.lua", true, true},
      {"pack/res/Old_FxManifest.Lua", "fxmanifest.lua", true, false},
      {"xmanifest.lua", "fxmanifest.lua", false, false},
      {"", "fxmanifest.lua", false, false},
      {"\xCE\xA3/fxmanifest.lua", "fxmanifest.lua", true, false},  // non-ASCII before an ASCII end
      {"\xC3\x89T\xC3\x89/FXMANIFEST.LUA", "fxmanifest.lua", true, false},
      {"a\xE2\x84\xAA", "ak", true, true},  // Kelvin sign lower-cases to k
      {"\xC4\xB0", "i", false, false},      // İ is i and a combining dot
      {"\xC4\xB0.lua", "i.lua", false, false},
      {"x\xC4\xB0.LUA", ".lua", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lower_case_ends_with(c.text, c.suffix), c.ends);
    // Each expectation is also compared with to_lower_full, so the shortcuts cannot drift from the
    // full mapping. For example, İ lowers to i plus a combining dot, so it neither equals nor ends
    // with a plain i.
    EXPECT_EQ(lower_case_ends_with(c.text, c.suffix), to_lower_full(c.text).ends_with(c.suffix));
    EXPECT_EQ(lower_case_equals(c.text, c.suffix), c.equals);
    EXPECT_EQ(lower_case_equals(c.text, c.suffix), to_lower_full(c.text) == c.suffix);
  }
}

TEST(Cp437Test, DecodesEveryByteToOneCharacter) {
  EXPECT_EQ(decode_cp437("plain/name\\x.lua"), "plain/name\\x.lua");
  EXPECT_EQ(decode_cp437("\x80\x81\x9B\xE1\xFF"), "\xC3\x87\xC3\xBC\xC2\xA2\xC3\x9F\xC2\xA0");  // Ç ü ¢ ß nbsp
  EXPECT_EQ(decode_cp437("ascii/\x81"
                         "ber.lua"),
            "ascii/\xC3\xBC"
            "ber.lua");                                                             // after a plain run
  EXPECT_EQ(decode_cp437("\xB0\xC9\xDB"), "\xE2\x96\x91\xE2\x95\x94\xE2\x96\x88");  // ░ ╔ █
  std::string all;
  // Every byte from 0x80 to 0xFF, the range where CP437 differs from ASCII.
  for (int b = 0x80; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
  const std::string decoded = decode_cp437(all);
  EXPECT_TRUE(is_valid_utf8(decoded));
  // Each of the 128 high bytes decodes to at least two UTF-8 bytes, so the result is at least 128
  // × 2 = 256 bytes.
  EXPECT_GE(decoded.size(), 256u);
}

}  // namespace
}  // namespace kestravon
