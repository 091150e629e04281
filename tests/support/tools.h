// The command-line tools that tests compare against (Info-ZIP zip, zstd,
// Python, GNU diff). scripts/bootstrap installs every one of them, so a
// missing tool fails the test that needs it instead of skipping it.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace kestravon::test {

// Success when `name` is a command on PATH; otherwise a failure saying so.
// Use as ASSERT_TRUE(test::tool_installed("zip")).
::testing::AssertionResult tool_installed(std::string_view name);

}  // namespace kestravon::test
