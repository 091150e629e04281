#include "platform/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kestravon {

namespace {
constexpr std::size_t kMaxWorkers = 8;
// The threads a call from this thread may use; none set: every core, at most
// kMaxWorkers. A running call shares what it may use between its workers, so
// that work they start in turn gets their part: a call of one piece passes
// all of it on, one of hundreds leaves each worker itself alone (threads
// made for each of hundreds of small inner calls would cost more than the
// work, with every core busy already).
thread_local std::size_t share = 0;

std::size_t thread_budget() {
  if (share != 0) return share;
  const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return std::min(cores, kMaxWorkers);
}
}  // namespace

std::size_t parallel_workers(std::size_t count) { return std::max<std::size_t>(1, std::min(thread_budget(), count)); }

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work) {
  parallel_for(count, [&](std::size_t, std::size_t i) { work(i); });
}

void parallel_for(std::size_t count, const std::function<void(std::size_t worker, std::size_t i)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_failure;
  std::mutex failure_lock;
  const std::size_t workers = parallel_workers(count);
  const std::size_t part = std::max<std::size_t>(1, thread_budget() / workers);
  auto worker = [&](std::size_t self) {
    struct Restore {
      std::size_t value;
      ~Restore() { share = value; }
    } restore{std::exchange(share, part)};
    while (!failed.load(std::memory_order_relaxed)) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      try {
        work(self, i);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failure_lock);
        if (!first_failure) first_failure = std::current_exception();
        failed = true;
      }
    }
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers - 1);
    for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(worker, t);
    worker(0);  // this thread is one of them
  }
  if (first_failure) std::rethrow_exception(first_failure);
}

}  // namespace kestravon
