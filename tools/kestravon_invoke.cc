// kestravon-invoke-bin COMMAND [ARGS_JSON | -]: runs one invocation through the
// program's command handler and prints exactly the reply the page would get,
// with no final line feed. Exit status 0 when the call resolves (the reply
// body), 1 when it is rejected (the rejection value, a JSON string, also for a
// name that is no command), 2 for a usage error. "-" reads ARGS_JSON from
// standard input, for arguments beyond the limit of one command-line argument.
// Called by tools/kestravon-invoke.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/invoke_handler.h"
#include "lib/json_forms.h"

namespace {

int usage(std::string_view problem) {
  std::fprintf(stderr,
               "kestravon-invoke: %.*s\nusage: kestravon-invoke COMMAND [ARGS_JSON | -]  (ARGS_JSON defaults to {}; - "
               "reads it from standard input)\n",
               static_cast<int>(problem.size()), problem.data());
  return 2;
}

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A resolved reply goes to standard output as it is written, so a reply of
// many megabytes is never held whole.
class StandardOutput final : public kestravon::ReplyWriter {
 public:
  void write(std::string_view bytes) override { print(bytes); }
};

}  // namespace

int main(int argc, char** argv) {
  // Every write is a whole reply or a whole chunk of one: a buffer in between
  // would only split each into two system calls.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2 || argc > 3) return usage("expected a command name and at most one JSON argument");
  const std::string_view command = argv[1];
  std::string args_text = argc == 3 ? argv[2] : "{}";
  if (args_text == "-") {
    args_text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) return usage("could not read ARGS_JSON from standard input");
  }
  nlohmann::json args = nlohmann::json::parse(args_text, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return usage("ARGS_JSON is not JSON");

  StandardOutput out;
  const std::optional<kestravon::Reply> reply =
      kestravon::invoke_handler(command, kestravon::Payload(std::move(args)), out);
  if (!reply) {
    print(kestravon::json_string(kestravon::command_not_found(command)));
  } else if (!reply->resolved) {
    print(reply->body);
  }
  std::fflush(stdout);
  return reply && reply->resolved ? 0 : 1;
}
