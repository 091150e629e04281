// Texts too large to diff or to carry in a reply: read_config_diff refuses
// them, scan_conflicts lists them with the placeholder, and neither reads more
// than the limit.
#include <filesystem>
#include <string>

#include "commands/command_fixture.h"
#include "lib/text_limits.h"
#include "support/file_tree.h"
#include "support/zip_writer.h"

namespace kestravon {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Lines of 100 bytes, bytes long in all (a multiple of 100).
std::string config_text(std::uint64_t bytes, char fill = 'a') {
  // Each line is 16 bytes of prefix, 82 fill bytes and a quote plus newline, 100 bytes in all.
  std::string line = "Config.Value = '" + std::string(82, fill) + "'\n";
  std::string out;
  out.reserve(bytes);
  while (out.size() + line.size() <= bytes) out += line;
  return out;
}

class OversizedText : public test::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    script_ = resources() / "myscript";
    test::write_file(script_, "fxmanifest.lua", "version '1.0.0'\n");
  }

  // Rewrites the installed config.lua and the archive on every call. It returns "(diff)" and fills
  // reply when the command resolves; otherwise it returns the rejection message, decoded from its
  // JSON string form.
  std::string diff_of(const std::string& local, const std::string& archived, json& reply) {
    test::write_file(script_, "config.lua", local);
    const fs::path zip = root() / "update.zip";
    test::ZipWriter()
        .add_file("myscript/fxmanifest.lua", "version '1.1.0'\n")
        .add_file("myscript/config.lua", archived, test::ZipMethod::Deflate)
        .write(zip);
    const json args = {{"serverPath", server().string()}, {"zipPath", zip.string()}, {"filePath", "config.lua"}};
    std::optional<Reply> answer = invoke_handler("read_config_diff", Payload(args));
    if (!answer) return "(not handled)";
    if (answer->resolved) {
      // Parsing runs with exceptions off, so a malformed body gives a discarded value and not a
      // throw.
      reply = json::parse(answer->body, nullptr, false);
      return "(diff)";
    }
    return json::parse(answer->body, nullptr, false).get<std::string>();
  }

  fs::path script_;
};

TEST_F(OversizedText, DiffRefusesEitherCopyAboveTheLimit) {
  const std::string at_limit = config_text(kMaxTextBytes);
  // Because of the rounding in config_text, at_limit is the largest multiple of 100 not above
  // kMaxTextBytes.
  ASSERT_EQ(at_limit.size(), kMaxTextBytes - kMaxTextBytes % 100);
  // This is one line longer than at_limit plus one byte, so it lies above the limit whatever
  // kMaxTextBytes % 100 is.
  const std::string over = config_text(kMaxTextBytes + 100) + "x";
  const std::string inflating = config_text(64u << 20);  // a few hundred KiB once deflated
  struct Case {
    const char* name;
    std::string local;
    std::string archived;
    const char* answer;
  } cases[] = {
      {"both at the limit", at_limit, at_limit, "(diff)"},
      {"archive copy one line over", at_limit, over, "File too large - cannot display diff (over 2 MiB)"},
      {"archive copy inflating to 64 MiB", "Config.Value = 1\n", inflating,
       "File too large - cannot display diff (over 2 MiB)"},
      {"installed copy over", over, at_limit, "File too large - cannot display diff (over 2 MiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json reply;
    EXPECT_EQ(diff_of(c.local, c.archived, reply), c.answer);
    // The copies are identical only in the "(diff)" case, so it must show zero changes and one
    // line per 100 bytes.
    if (std::string(c.answer) == "(diff)") {
      EXPECT_EQ(reply.value("change_count", -1), 0);
      EXPECT_EQ(reply.value("local_line_count", 0u), at_limit.size() / 100);
    }
  }
}

TEST_F(OversizedText, ConflictListCarriesThePlaceholderForLargeTexts) {
  const std::string small = "Config.Value = 1\n";
  // Because at_limit is more than kMaxTextBytes - 100, adding 200 bytes always puts this over the
  // limit.
  const std::string over = config_text(kMaxTextBytes) + std::string(200, '-');
  const std::string at_limit = config_text(kMaxTextBytes);
  struct Case {
    const char* name;
    std::string local;
    std::string fresh;
    std::string original_content;
    std::string new_content;
  } cases[] = {
      {"new version over the limit", small, over, small, "(binary or unreadable)"},
      {"local file over the limit", over, small, "(binary or unreadable)", small},
      {"both at the limit", at_limit, at_limit, at_limit, at_limit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(script_, "config.lua", c.local);
    // The .kestravon-new sibling is what makes config.lua appear as the single conflict.
    test::write_file(script_, "config.lua.kestravon-new", c.fresh);
    const json list = ok("scan_conflicts", {{"serverPath", server().string()}});
    ASSERT_EQ(list.value("total", 0), 1);
    const json& entry = list["conflicts"][0];
    // Only the side that is over the limit is replaced by the placeholder; the other side keeps
    // its full text.
    EXPECT_EQ(entry.value("original_content", ""), c.original_content);
    EXPECT_EQ(entry.value("new_content", ""), c.new_content);
    // Sizes still come from the files' metadata.
    EXPECT_EQ(entry.value("original_size", 0u), c.local.size());
    EXPECT_EQ(entry.value("new_size", 0u), c.fresh.size());
  }
}

}  // namespace
}  // namespace kestravon
