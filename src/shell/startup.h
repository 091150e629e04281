// The fatal paths of start-up and the short-lived thread that builds the
// application context.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "shell/app_context.h"

namespace kestravon {

inline constexpr std::size_t kContextThreadStack = 8u << 20;  // 8 MiB
inline constexpr int kFatalExitStatus = 101;

// Writes `message` as one line on stderr and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

using ContextBuilder = std::function<std::expected<AppContext, std::string>()>;

// Runs `build` on a new thread with an 8 MiB stack and waits for it. A thread
// that cannot be created is fatal; a builder that fails or throws yields the
// error text.
[[nodiscard]] std::expected<AppContext, std::string> build_context_on_thread(const ContextBuilder& build);

}  // namespace kestravon
