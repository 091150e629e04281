/*
 * Tests how text sent to the shell becomes an invoke, dialog or open-URL request, and how a
 * command handler's outcome becomes an encoded answer. parse_bridge_request checks size, JSON
 * syntax, that the value is an object and the op field, then the fields of that operation, and on
 * a problem returns a message under one fixed prefix. answer_invoke maps a reply, an unhandled
 * command or an allocation failure to a BridgeAnswer, and encode_answer puts 1 or 0 before its
 * text.
 */
#include "shell/bridge_request.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace kestravon {
namespace {

TEST(BridgeRequest, MalformedMessagesAreRefusedWithTheirCause) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // Each row has one fault. A missing op and an op that is not a string give the same message,
  // while an unknown op is named, and empty text counts as not JSON.
  const Case cases[] = {
      {"not json", "{oops", "Malformed message to the shell: not JSON"},
      {"empty", "", "Malformed message to the shell: not JSON"},
      {"array", "[1,2]", "Malformed message to the shell: not an object"},
      {"string", "\"invoke\"", "Malformed message to the shell: not an object"},
      {"no op", R"({"cmd":"get_config"})", "Malformed message to the shell: no operation"},
      {"op not text", R"({"op":7})", "Malformed message to the shell: no operation"},
      {"unknown op", R"({"op":"eval"})", "Malformed message to the shell: unknown operation eval"},
      {"missing cmd", R"({"op":"invoke","args":{}})", "Malformed message to the shell: missing command name"},
      {"cmd not text", R"({"op":"invoke","cmd":42})",
       "Malformed message to the shell: the command name must be a string"},
      {"open without url", R"({"op":"open"})", "Malformed message to the shell: the address must be a string"},
      {"dialog options not object", R"({"op":"dialog","options":"x"})",
       "Malformed message to the shell: dialog options must be an object"},
      {"dialog directory not bool", R"({"op":"dialog","options":{"directory":1}})",
       "Malformed message to the shell: dialog option directory must be a boolean"},
      {"dialog filter without name", R"({"op":"dialog","options":{"filters":[{"extensions":["zip"]}]}})",
       "Malformed message to the shell: a dialog filter needs a name"},
      {"dialog filter empty extension", R"({"op":"dialog","options":{"filters":[{"name":"ZIP","extensions":[""]}]}})",
       "Malformed message to the shell: a dialog filter extension must be a non-empty string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = parse_bridge_request(c.text);
    ASSERT_FALSE(request.has_value());
    EXPECT_EQ(request.error(), c.message);
  }
}

// The argument alone is kMaxBridgeMessageBytes long, so the framing pushes the whole text over the
// limit; it must be refused by size, with the limit given as 64 MiB.
TEST(BridgeRequest, HugeMessageIsRefusedUnread) {
  std::string text = R"({"op":"invoke","cmd":"get_config","args":{"x":")";
  text.append(kMaxBridgeMessageBytes, 'a');
  text += "\"}}";
  auto request = parse_bridge_request(text);
  ASSERT_FALSE(request.has_value());
  EXPECT_EQ(request.error(), "Malformed message to the shell: the message is larger than 64 MiB");
}

// args arrives as the JSON value sent, with the command name kept beside it.
TEST(BridgeRequest, InvokeKeepsTheArgumentsAsSent) {
  auto request = parse_bridge_request(R"({"op":"invoke","cmd":"scan_resources","args":{"serverPath":"/srv"}})");
  ASSERT_TRUE(request.has_value());
  const auto& invoke = std::get<InvokeRequest>(*request);
  EXPECT_EQ(invoke.cmd, "scan_resources");
  EXPECT_EQ(std::get<nlohmann::json>(invoke.payload), (nlohmann::json{{"serverPath", "/srv"}}));

  // No args is an empty object; args of another kind go to the handler, which refuses them.
  auto bare = parse_bridge_request(R"({"op":"invoke","cmd":"get_config"})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(std::get<nlohmann::json>(std::get<InvokeRequest>(*bare).payload), nlohmann::json::object());
  auto odd = parse_bridge_request(R"({"op":"invoke","cmd":"get_config","args":[1]})");
  ASSERT_TRUE(odd.has_value());
  EXPECT_TRUE(std::get<nlohmann::json>(std::get<InvokeRequest>(*odd).payload).is_array());
}

// Options left out take defaults: a file dialog rather than a folder, no title and no filters;
// open carries the address as given.
TEST(BridgeRequest, DialogAndOpenRequests) {
  auto folder = parse_bridge_request(R"({"op":"dialog","options":{"directory":true,"title":"Pick the server"}})");
  ASSERT_TRUE(folder.has_value());
  const auto& f = std::get<DialogRequest>(*folder);
  EXPECT_TRUE(f.directory);
  EXPECT_EQ(f.title, "Pick the server");
  EXPECT_TRUE(f.filters.empty());

  auto file = parse_bridge_request(R"({"op":"dialog","options":{"filters":[{"name":"ZIP","extensions":["zip"]}]}})");
  ASSERT_TRUE(file.has_value());
  const auto& z = std::get<DialogRequest>(*file);
  EXPECT_FALSE(z.directory);
  EXPECT_FALSE(z.title.has_value());
  ASSERT_EQ(z.filters.size(), 1u);
  EXPECT_EQ(z.filters[0].name, "ZIP");
  EXPECT_EQ(z.filters[0].extensions, std::vector<std::string>{"zip"});

  auto open = parse_bridge_request(R"({"op":"open","url":"https://example.com/a"})");
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(std::get<OpenUrlRequest>(*open).url, "https://example.com/a");
}

// Stub handlers, one per outcome; nullopt means no handler took the command.
std::optional<Reply> not_handled(std::string_view, const Payload&) { return std::nullopt; }
std::optional<Reply> resolves(std::string_view, const Payload&) { return Reply{true, R"({"a":1})"}; }
// The rejection is a JSON string, so the answer's text is that string decoded, without its outer
// quotes or escapes.
std::optional<Reply> rejects(std::string_view, const Payload&) {
  return Reply{false, R"("Failed to read \"x\" — gone")"};
}
// Throws where a reply is expected, so answer_invoke must turn std::bad_alloc into a
// failed-command message.
std::optional<Reply> runs_out_of_memory(std::string_view, const Payload&) { throw std::bad_alloc(); }

// A resolved reply keeps its JSON text, a rejection becomes plain text, and encode_answer prefixes
// 1 or 0, so resolves encodes as 1{"a":1}.
TEST(BridgeRequest, AnswersCarryTheReplyOrThePlainMessage) {
  InvokeRequest request{"scan_resource", nlohmann::json::object()};
  struct Case {
    const char* name;
    CommandHandler handler;
    bool resolved;
    std::string text;
    std::string encoded;
  };
  const Case cases[] = {
      {"unknown name", &not_handled, false, "Command scan_resource not found", "0Command scan_resource not found"},
      {"resolved", &resolves, true, R"({"a":1})", R"(1{"a":1})"},
      {"rejected", &rejects, false, "Failed to read \"x\" — gone", "0Failed to read \"x\" — gone"},
      {"out of memory", &runs_out_of_memory, false, "Command scan_resource failed: Cannot allocate memory",
       "0Command scan_resource failed: Cannot allocate memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BridgeAnswer answer = answer_invoke(c.handler, request);
    EXPECT_EQ(answer.resolved, c.resolved);
    EXPECT_EQ(answer.text, c.text);
    EXPECT_EQ(encode_answer(answer), c.encoded);
  }
}

}  // namespace
}  // namespace kestravon
