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
// Set on the threads of a running parallel_for: work they start in turn runs
// on them, as every core is busy already and threads made per inner call
// would cost more than the work (hundreds of small trees copied side by side).
thread_local bool inside_workers = false;
}  // namespace

std::size_t parallel_workers(std::size_t count) {
  const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return std::max<std::size_t>(1, std::min({cores, kMaxWorkers, count}));
}

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work) {
  parallel_for(count, [&](std::size_t, std::size_t i) { work(i); });
}

void parallel_for(std::size_t count, const std::function<void(std::size_t worker, std::size_t i)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first_failure;
  std::mutex failure_lock;
  if (inside_workers) {
    for (std::size_t i = 0; i < count; ++i) work(0, i);
    return;
  }
  auto worker = [&](std::size_t self) {
    const bool was_inside = std::exchange(inside_workers, true);
    struct Restore {
      bool value;
      ~Restore() { inside_workers = value; }
    } restore{was_inside};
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
  const std::size_t workers = parallel_workers(count);
  {
    std::vector<std::jthread> threads;
    threads.reserve(workers - 1);
    for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(worker, t);
    worker(0);  // this thread is one of them
  }
  if (first_failure) std::rethrow_exception(first_failure);
}

}  // namespace kestravon
