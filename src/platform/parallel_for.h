// Runs independent pieces of work on a few threads at once: the machine's
// cores, at most 8. The threads live only for one call, so nothing runs (or
// waits) between calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace kestravon {

// How many threads parallel_for, called from this thread, uses for count
// pieces of work. Within a running call each worker has its part of the
// threads the call had: calls made from a worker share the cores with the
// other workers instead of each taking all of them.
[[nodiscard]] std::size_t parallel_workers(std::size_t count);

// Calls work(i) once for every i below count, from up to parallel_workers(count)
// threads, and returns when all are done. When calls throw, the first exception
// is thrown again here after every thread has stopped; pieces not yet started
// are then skipped.
void parallel_for(std::size_t count, const std::function<void(std::size_t)>& work);

// The same, telling each call which of the threads runs it: worker is below
// parallel_workers(count), and no two calls with the same worker overlap, so
// per-worker state (a read window, an open folder) needs no lock.
void parallel_for(std::size_t count, const std::function<void(std::size_t worker, std::size_t i)>& work);

// The failure with the lowest index among items worked on by several threads:
// the one a run in index order would have stopped at. Threads may record at
// once; read failure() after parallel_for has returned.
template <class Failure>
class FirstFailure {
 public:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // Items past this index need not be started: an earlier one has failed.
  [[nodiscard]] std::size_t index() const { return index_.load(std::memory_order_relaxed); }

  void record(std::size_t i, Failure failure) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (i >= index_.load()) return;
    index_.store(i);
    failure_ = std::move(failure);
  }

  [[nodiscard]] const std::optional<Failure>& failure() const { return failure_; }

 private:
  std::atomic<std::size_t> index_{kNone};
  std::mutex lock_;
  std::optional<Failure> failure_;
};

}  // namespace kestravon
