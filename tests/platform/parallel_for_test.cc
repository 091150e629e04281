#include "platform/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestravon {
namespace {

TEST(ParallelFor, WorkersAreTheCoresAtMostEightAndNeverMoreThanThePieces) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(parallel_workers(0), 1u);
  EXPECT_EQ(parallel_workers(1), 1u);
  EXPECT_EQ(parallel_workers(1000), std::min<std::size_t>(cores, 8));
}

TEST(ParallelFor, EveryPieceRunsExactlyOnce) {
  for (const std::size_t count : {0u, 1u, 7u, 1000u}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> runs(count);
    parallel_for(count, [&](std::size_t i) { ++runs[i]; });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  }
}

TEST(ParallelFor, EachWorkerRunsOnePieceAtATime) {
  const std::size_t count = 200;
  const std::size_t workers = parallel_workers(count);
  std::vector<std::atomic<int>> busy(workers);
  std::atomic<int> overlaps{0};
  std::atomic<int> out_of_range{0};
  std::vector<std::atomic<int>> runs(count);
  parallel_for(count, [&](std::size_t worker, std::size_t i) {
    if (worker >= workers) {
      ++out_of_range;
      return;
    }
    if (busy[worker].fetch_add(1) != 0) ++overlaps;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ++runs[i];
    --busy[worker];
  });
  EXPECT_EQ(out_of_range.load(), 0);
  EXPECT_EQ(overlaps.load(), 0);
  for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
}

// Threads of this process, from the kernel's own count.
int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// The threads that ran the pieces of one call of count pieces.
std::set<std::thread::id> threads_of_a_call(std::size_t count) {
  std::mutex lock;
  std::set<std::thread::id> threads;
  parallel_for(count, [&](std::size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::lock_guard<std::mutex> hold(lock);
    threads.insert(std::this_thread::get_id());
  });
  return threads;
}

TEST(ParallelFor, NoThreadOutlivesTheCall) {
  const int before = thread_count();
  const std::set<std::thread::id> threads = threads_of_a_call(64);
  EXPECT_LE(threads.size(), parallel_workers(64));
  EXPECT_EQ(thread_count(), before);
}

TEST(ParallelFor, TheFirstFailureIsThrownAfterAllStop) {
  std::atomic<int> running{0};
  EXPECT_THROW(parallel_for(100,
                            [&](std::size_t i) {
                              ++running;
                              if (i == 3) throw std::runtime_error("piece 3");
                              --running;
                            }),
               std::runtime_error);
  EXPECT_EQ(running.load(), 1);  // only the failed piece never finished
}

// Work started from a worker runs on that worker: every core is busy, and
// threads made for each inner call would cost more than the work.
TEST(ParallelFor, ACallFromAWorkerRunsOnThatWorker) {
  const int before = thread_count();
  std::atomic<int> inner_elsewhere{0};
  std::vector<std::atomic<int>> runs(40 * 30);
  parallel_for(40, [&](std::size_t i) {
    const std::thread::id self = std::this_thread::get_id();
    parallel_for(30, [&](std::size_t worker, std::size_t j) {
      if (std::this_thread::get_id() != self || worker != 0) ++inner_elsewhere;
      ++runs[i * 30 + j];
    });
  });
  EXPECT_EQ(inner_elsewhere.load(), 0);
  for (std::size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k].load(), 1) << k;
  // Once the outer call is done, a call from this thread has its workers again.
  const std::set<std::thread::id> threads = threads_of_a_call(64);
  if (parallel_workers(64) > 1) {
    EXPECT_GT(threads.size(), 1u);
  }
  EXPECT_EQ(thread_count(), before);
  // A failure inside still reaches the outer caller.
  EXPECT_THROW(parallel_for(4,
                            [&](std::size_t) {
                              parallel_for(4, [&](std::size_t j) {
                                if (j == 2) throw std::runtime_error("inner");
                              });
                            }),
               std::runtime_error);
}

// A call of one piece leaves its worker every thread: what that worker
// starts is spread over the cores as a call from outside would be.
TEST(ParallelFor, ACallOfOnePiecePassesItsThreadsOn) {
  std::set<std::thread::id> inner;
  parallel_for(1, [&](std::size_t) { inner = threads_of_a_call(64); });
  EXPECT_EQ(inner.size() > 1, parallel_workers(64) > 1);
  // Two pieces: each worker's inner call has about half of them.
  std::mutex lock;
  std::vector<std::size_t> widths;
  parallel_for(2, [&](std::size_t) {
    const std::size_t width = parallel_workers(64);
    const std::lock_guard<std::mutex> hold(lock);
    widths.push_back(width);
  });
  for (const std::size_t width : widths)
    EXPECT_EQ(width, std::max<std::size_t>(1, parallel_workers(64) / parallel_workers(2)));
}

TEST(FirstFailure, KeepsTheLowestIndexWhateverTheOrderOfRecords) {
  // Every item from 40 up fails; items are taken in any order by the threads,
  // and those past a known failure may be skipped.
  for (const std::size_t count : {std::size_t{41}, std::size_t{1000}}) {
    SCOPED_TRACE(count);
    FirstFailure<std::string> failure;
    parallel_for(count, [&](std::size_t i) {
      if (i > failure.index() || i < 40) return;
      failure.record(i, "item " + std::to_string(i));
    });
    EXPECT_EQ(failure.index(), 40u);
    ASSERT_TRUE(failure.failure());
    EXPECT_EQ(*failure.failure(), "item 40");
  }
  const FirstFailure<std::string> none;
  EXPECT_FALSE(none.failure());
  EXPECT_EQ(none.index(), FirstFailure<std::string>::kNone);
}

}  // namespace
}  // namespace kestravon
