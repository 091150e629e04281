/*
 * Tests the check that decides whether a config was edited by the user, both on a string with
 * text_has_user_markers and on a file with has_user_markers.
 */
#include "updater/user_markers.h"

#include <gtest/gtest.h>

#include "updater/update_fixture.h"

namespace kestravon {
namespace {

// A marker is two dashes and exactly one space followed by custom, edited or modified, compared in
// any ASCII letter case. "--- modified" matches through its last two dashes. Since it is a
// substring test, "customer" matches too. Case folding covers ASCII letters only, so an accented
// capital never matches.
TEST(UserMarkers, TwoDashesAndOneSpaceInAnyLetterCase) {
  struct Case {
    const char* text;
    bool marked;
  };
  const Case cases[] = {
      {"Config.x = 1 -- custom", true},
      {"-- CUSTOM", true},
      {"-- Edited by me\n", true},
      {"x = 2 --- modified here", true},
      {"-- MoDiFiEd", true},
      {"--custom", false},
      {"-  custom", false},
      {"--  custom", false},
      {"- - edited", false},
      {"-- customer list", true},  // a plain substring test
      {"", false},
      {"Ümlaut -- ÉDITED ÄÖ", false},  // É is not E
      {"ÄÖ -- EDITED", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_has_user_markers(c.text), c.marked);
  }
}

// A file whose bytes are not valid UTF-8 is treated as unmarked even when it holds a marker, and
// so are a missing path and a folder.
TEST(UserMarkers, FileThatIsNotReadableUtf8HasNoMarkers) {
  test::ScratchDir scratch;
  const auto dir = scratch.path();
  test::put(dir / "ok.lua", "Config = {} -- Custom\n");
  test::put(dir / "latin1.lua", "Config = {} -- custom \xe9\n");
  std::filesystem::create_directories(dir / "folder.lua");

  EXPECT_TRUE(has_user_markers(dir / "ok.lua"));
  EXPECT_FALSE(has_user_markers(dir / "latin1.lua"));
  EXPECT_FALSE(has_user_markers(dir / "missing.lua"));
  EXPECT_FALSE(has_user_markers(dir / "folder.lua"));
}

}  // namespace
}  // namespace kestravon
