/*
 * Tests build_context_on_thread, which runs the context builder on a separate thread with at least
 * kContextThreadStack bytes of stack, and returns either the context or error text. A thrown
 * exception comes back as its message under a fixed prefix. Also checks that fatal writes exactly
 * one line and exits with code 101.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <vector>

namespace kestravon {
namespace {

AppContext minimal_context() {
  AppContext ctx;
  ctx.start_url = "kestravon://app/index.html";
  return ctx;
}

TEST(Startup, BuildsTheContextOnAThreadWithAnEightMebibyteStack) {
  const pthread_t caller = pthread_self();
  std::size_t stack = 0;
  bool other_thread = false;
  auto ctx = build_context_on_thread([&]() -> std::expected<AppContext, std::string> {
    other_thread = !pthread_equal(caller, pthread_self());
    pthread_attr_t attr;
    // pthread_getattr_np reports the stack the running thread actually received, not a requested
    // size.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    // Uses most of the stack, which the main thread's default limit might not give.
    volatile char big[6u << 20];
    big[0] = 1;
    big[sizeof big - 1] = big[0];
    return minimal_context();
  });
  ASSERT_TRUE(ctx.has_value());
  EXPECT_EQ(ctx->start_url, "kestravon://app/index.html");
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, kContextThreadStack);
}

TEST(Startup, BuilderFailuresComeBackAsText) {
  auto failed = build_context_on_thread(
      []() -> std::expected<AppContext, std::string> { return std::unexpected(std::string("no page")); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "no page");

  auto thrown =
      build_context_on_thread([]() -> std::expected<AppContext, std::string> { throw std::runtime_error("boom"); });
  ASSERT_FALSE(thrown.has_value());
  EXPECT_EQ(thrown.error(), "the context thread ended abnormally: boom");
}

TEST(StartupDeathTest, FatalWritesOneLineAndExitsWith101) {
  // The regular expression is anchored at both ends, so the output must be that line and its
  // newline and nothing more.
  EXPECT_EXIT(fatal("failed to create the application context: no page"), ::testing::ExitedWithCode(101),
              "^failed to create the application context: no page\n$");
}

}  // namespace
}  // namespace kestravon
