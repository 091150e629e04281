// A scratch home for commands run through invoke_handler: the settings and
// backups under APPDATA, the work folders under XDG_CACHE_HOME, a server folder
// with a resources folder, and helpers that read the reply or the refusal.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/invoke_handler.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace kestravon::test {

class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root() / "appdata");
    std::filesystem::create_directories(root() / "tmp");
    std::filesystem::create_directories(resources());
    env_.set("APPDATA", (root() / "appdata").string());
    env_.set("TMPDIR", (root() / "tmp").string());
    env_.set("XDG_CACHE_HOME", (root() / "cache").string());
  }

  std::filesystem::path root() const { return scratch_.path(); }
  std::filesystem::path server() const { return root() / "server"; }
  std::filesystem::path resources() const { return server() / "resources"; }

  // The resolved reply parsed, or a test failure.
  nlohmann::json ok(std::string_view command, const nlohmann::json& args) {
    std::optional<Reply> reply = invoke_handler(command, Payload(args));
    EXPECT_TRUE(reply.has_value()) << command;
    if (!reply) return {};
    EXPECT_TRUE(reply->resolved) << command << ": " << reply->body;
    return nlohmann::json::parse(reply->body, nullptr, false);
  }

  // The rejection message, or a test failure.
  std::string refused(std::string_view command, const nlohmann::json& args) {
    std::optional<Reply> reply = invoke_handler(command, Payload(args));
    EXPECT_TRUE(reply.has_value()) << command;
    if (!reply) return {};
    EXPECT_FALSE(reply->resolved) << command << ": " << reply->body.substr(0, 400);
    const nlohmann::json message = nlohmann::json::parse(reply->body, nullptr, false);
    return message.is_string() ? message.get<std::string>() : reply->body;
  }

  ScratchDir scratch_;
  ScopedEnv env_;
};

// An update manifest's JSON form from 1.0.0 to new_version, with no protected
// or SQL files.
inline nlohmann::json update_manifest(const std::string& slug, const std::string& new_version,
                                      const nlohmann::json& changed_files, bool force_replace) {
  return {{"script_slug", slug},
          {"previous_version", "1.0.0"},
          {"new_version", new_version},
          {"changed_files", changed_files},
          {"protected_files", nlohmann::json::array()},
          {"sql_required", false},
          {"sql_files", nlohmann::json::array()},
          {"force_replace", force_replace}};
}

}  // namespace kestravon::test
