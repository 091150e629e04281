// The content facts behind the encrypted-file tests, fed in chunks of any size.
#include "scanner/content_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/utf8.h"

namespace kestravon {
namespace {

ContentProbe probe_in_chunks(const std::string& content, std::size_t chunk) {
  ContentProbe probe;
  // The content is fed in pieces of chunk bytes, and the last piece may be shorter, so each fact
  // must carry state across piece boundaries. An empty content makes no take calls.
  for (std::size_t at = 0; at < content.size(); at += chunk) probe.take(std::string_view(content).substr(at, chunk));
  return probe;
}

TEST(ContentProbe, AgreesWithTheWholeContentCheckForEveryChunkSize) {
  // The zero byte sits at index 120, past the first 100 bytes, so zero_in_head must be false for
  // this content.
  std::string zero_late(150, 'a');
  zero_late[120] = '\0';
  const std::vector<std::string> contents = {
      "",
      "plain ascii text",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 end",
      "cut at the end \xF0\x9F\x98",
      "lone continuation \x80 here",
      "overlong \xC0\xAF",
      "surrogate \xED\xA0\x80",
      "above the range \xF4\x90\x80\x80",
      "\xF8\x88\x80\x80\x80 five bytes",
      "\xE2\x82"
      "A broken in the middle",
      "CFX starts this",
      std::string("zero\0inside", 11),
      zero_late,
  };
  for (const std::string& content : contents) {
    // Chunk sizes 1 to 7 split each multi-byte sequence in the contents at every possible point.
    for (std::size_t chunk = 1; chunk <= 7; ++chunk) {
      SCOPED_TRACE(testing::PrintToString(content) + " in chunks of " + std::to_string(chunk));
      ContentProbe probe = probe_in_chunks(content, chunk);
      EXPECT_EQ(probe.length(), content.size());
      EXPECT_EQ(probe.valid_utf8(), is_valid_utf8(content));
      EXPECT_EQ(probe.zero_in_head(), content.substr(0, 100).find('\0') != std::string::npos);
      EXPECT_EQ(probe.starts_with_cfx(), content.starts_with("CFX"));
      // known_invalid_utf8 may stay false for invalid content, but whenever it is true the
      // whole-content check must agree.
      if (probe.known_invalid_utf8()) {
        EXPECT_FALSE(is_valid_utf8(content));
      }
    }
  }
}

}  // namespace
}  // namespace kestravon
