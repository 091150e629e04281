#include "shell/url_rules.h"

#include <gtest/gtest.h>

#include "config/app_config.h"

namespace kestravon {
namespace {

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

}  // namespace
}  // namespace kestravon
