/*
 * Runs the context builder on a new pthread with a fixed stack size and joins it before returning
 * its result. The builder's exceptions are caught on that thread and turned into error text. fatal
 * prints one line and ends the process at once.
 */
#include "shell/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/os_error.h"

namespace kestravon {
namespace {

struct ThreadJob {
  const ContextBuilder* build;
  // This error is what the caller gets only if run_job never writes the result.
  std::expected<AppContext, std::string> result = std::unexpected(std::string("the context thread did not run"));
};

void* run_job(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  // An exception leaving a pthread start function would end the process, so every kind is caught
  // here.
  try {
    job->result = (*job->build)();
  } catch (const std::exception& e) {
    job->result = std::unexpected(std::string("the context thread ended abnormally: ") + e.what());
  } catch (...) {
    job->result = std::unexpected(std::string("the context thread ended abnormally"));
  }
  return nullptr;
}

}  // namespace

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  // _Exit skips atexit handlers and static destructors and may not flush stdio, hence the explicit
  // flush first.
  std::_Exit(kFatalExitStatus);
}

std::expected<AppContext, std::string> build_context_on_thread(const ContextBuilder& build) {
  ThreadJob job{&build};
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  pthread_t thread;
  if (rc == 0) {
    rc = pthread_attr_setstacksize(&attr, kContextThreadStack);
    if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
    // The attributes are no longer needed once pthread_create has read them, and rc keeps the
    // first failing step.
    pthread_attr_destroy(&attr);
  }
  if (rc != 0) {
    fatal("unable to create thread with 8MiB stack: " + os_error_text(std::error_code(rc, std::generic_category())));
  }
  // job lives on this stack and the thread writes into it, so the join must come before reading
  // the result.
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace kestravon
