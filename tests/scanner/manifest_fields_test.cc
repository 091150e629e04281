// The name and version lines of a manifest.
#include "scanner/manifest_fields.h"

#include <gtest/gtest.h>

namespace kestravon {
namespace {

// One row: the text handed to read_manifest_fields and the name and version it must give, where
// nullopt means no line matched.
struct Case {
  const char* label;
  std::string text;
  std::optional<std::string> name;
  std::optional<std::string> version;
};

// The rows fix the rules: a key counts only at the very start of a line and only before white
// space, which may span lines; the value sits between any two quote marks and may span lines too;
// an empty value is skipped, so a later line can match; the first match of each key wins, so
// "first line wins" gives a and 1.
TEST(ManifestFields, ReadsTheFirstMatchingLines) {
  const Case cases[] = {
      {"plain", "fx_version 'cerulean'\nname 'My Script'\nversion '1.2.3'\n", "My Script", "1.2.3"},
      {"resource_name", "resource_name \"legacy\"\n", "legacy", std::nullopt},
      {"equals sign does not match", "name = 'x'\nversion = '2'\n", std::nullopt, std::nullopt},
      {"indented key does not match", "  name 'x'\n\tversion '2'\n", std::nullopt, std::nullopt},
      {"mixed quotes", "name 'x\"\nversion \"3'\n", "x", "3"},
      {"first line wins", "name 'a'\nname 'b'\nversion '1'\nversion '2'\n", "a", "1"},
      {"white space may span lines", "name\n  'split'\n", "split", std::nullopt},
      {"value may span lines", "name 'two\nlines'\n", "two\nlines", std::nullopt},
      {"unicode space separates", "version\xE3\x80\x80'4'\n", std::nullopt, "4"},
      {"next line separates", "version\xC2\x85'5'\n", std::nullopt, "5"},
      {"mongolian vowel separator is no space", "version\xE1\xA0\x8E'6'\n", std::nullopt, std::nullopt},
      {"key must be followed by space", "names 'x'\nversion'1'\n", std::nullopt, std::nullopt},
      {"carriage returns end lines before the line feed", "name 'a'\r\nversion '9'\r\n", "a", "9"},
      {"a line start after a carriage return alone is no line start", "x\rversion '1'\n", std::nullopt, std::nullopt},
      {"empty value does not match", "name ''\nname 'b'\n", "b", std::nullopt},
      {"non-ASCII value", "name 'caf\xC3\xA9'\n", "caf\xC3\xA9", std::nullopt},
      {"empty text", "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Every row shares the two checks below, so the label tells which row failed.
    SCOPED_TRACE(c.label);
    ManifestFields fields = read_manifest_fields(c.text);
    EXPECT_EQ(fields.name, c.name);
    EXPECT_EQ(fields.version, c.version);
  }
}

}  // namespace
}  // namespace kestravon
