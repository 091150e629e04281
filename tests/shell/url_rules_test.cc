#include "shell/url_rules.h"

#include <gtest/gtest.h>

#include "config/app_config.h"

namespace kestravon {
namespace {

// The host is compared whole, so a longer host, a suffix or user info before "@" is refused, as is
// the empty text.
TEST(UrlRules, OnlyTheApplicationOriginIsTheApp) {
  const std::pair<const char*, bool> cases[] = {
      {"kestravon://app/index.html", true},
      {"kestravon://app/", true},
      {"kestravon://app", true},
      {"kestravon://app.evil/index.html", false},
      {"kestravon://appx/", false},
      {"kestravon://app@evil/", false},
      {"kestravon://evil/index.html", false},
      {"http://app/index.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, expected] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(is_app_url(uri), expected);
  }
}

TEST(UrlRules, GlobPatterns) {
  struct Case {
    const char* url;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"https://example.com", "https://*", true},
      {"https://", "https://*", true},
      {"http://example.com", "https://*", false},
      {"mailto:a@b.c", "mailto:*", true},
      {"xmailto:a@b.c", "mailto:*", false},
      {"abcabd", "*abd", true},
      {"abcab", "*abd", false},
      {"a.b.c", "a*c", true},
      {"HTTPS://x", "https://*", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " ~ " + c.pattern);
    EXPECT_EQ(matches_url_pattern(c.url, c.pattern), c.matches);
  }
}

TEST(UrlRules, OpenerAcceptsTheFourGrantedSchemesOnly) {
  const auto patterns = config::opener_url_patterns();
  const std::pair<const char*, bool> cases[] = {
      {"https://kestravon.example/downloads", true},
      {"http://127.0.0.1:8790/", true},
      {"mailto:owner@example.com", true},
      {"tel:+441234", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"kestravon://app/index.html", false},
      {"ftp://example.com", false},
      {"https:/example.com", false},
  };
  for (const auto& [url, allowed] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(opener_allows(patterns, url), allowed);
  }
  EXPECT_EQ(opener_refusal("file:///x"),
            "Not allowed to open file:///x: only mailto:, tel:, http:// and https:// addresses");
}

// Cut at a NUL or split at a line break, an address that matched would reach
// the system as another one: every C0 control and DEL is refused, wherever it
// stands, before any pattern is tried.
TEST(UrlRules, OpenerRefusesEveryControlCharacter) {
  const auto patterns = config::opener_url_patterns();
  using namespace std::string_literals;
  // The s suffix keeps the NUL and everything after it in the first URL, so the check sees the
  // full address. Bytes from 0x80 up and a plain space are allowed.
  const std::pair<std::string, bool> cases[] = {
      {"https://example.com/\0mailto:x@example.com?attach=/etc/shadow"s, false},
      {"https://example.com/\r\nx", false},
      {"https://example.com/\tx", false},
      {"\x01https://example.com/", false},
      {"mailto:a@example.com\n", false},
      {"https://example.com/\x7f", false},
      {"https://example.com/a b", true},
      {"https://example.com/\xc3\xa4", true},
  };
  for (const auto& [url, allowed] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(opener_allows(patterns, url), allowed);
  }
  // All 256 byte values are tried: only 0x00 to 0x1F and 0x7F count as control characters.
  for (int c = 0; c < 0x100; ++c) {
    SCOPED_TRACE(c);
    const std::string url = "https://example.com/" + std::string(1, static_cast<char>(c));
    EXPECT_EQ(holds_control_character(url), c < 0x20 || c == 0x7F);
  }
  // For an address holding a control character, opener_refusal gives this message instead of the
  // one about schemes.
  EXPECT_EQ(opener_refusal("https://x/\0y"s), "Not allowed to open an address that holds a control character");
}

}  // namespace
}  // namespace kestravon
