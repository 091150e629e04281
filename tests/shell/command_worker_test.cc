/*
 * Tests CommandWorker, which runs submitted calls one at a time on a thread of its own and sends
 * each answer back through the Post function it was given. FakeMainLoop queues whatever the worker
 * posts under a mutex and runs those callbacks on the test thread. This lets each test check what
 * has been answered and when. The tests cover arrival order, no overlap, never running on the
 * caller's thread, and a later call waiting for the running one. They also cover finish(), which
 * lets the running call end, drops the waiting ones and ignores later submissions.
 */
#include "shell/command_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestravon {
namespace {

using namespace std::chrono_literals;

// Stands in for the GTK main loop: the worker posts callbacks, the test runs them.
class FakeMainLoop {
 public:
  // The closure captures this, so the loop must outlive every worker that can still post; each
  // test declares the loop before the worker for that reason.
  CommandWorker::Post poster() {
    return [this](std::function<void()> callback) {
      {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(callback));
      }
      // The notification comes after the lock is released, so run() can take the lock as soon as
      // it wakes.
      wake_.notify_all();
    };
  }
  // Runs posted callbacks until `count` have run; false on time-out.
  bool run(std::size_t count) {
    // ran_ is never reset, so count is a running total across calls rather than a number of
    // further callbacks.
    std::unique_lock lock(mutex_);
    while (ran_ < count) {
      // The predicate makes spurious wake-ups harmless; false comes back only after 5 seconds with
      // nothing queued.
      if (!wake_.wait_for(lock, 5s, [this] { return !posted_.empty(); })) return false;
      auto callback = std::move(posted_.front());
      posted_.erase(posted_.begin());
      // The callback runs without the lock held, so it may post again without deadlocking on
      // mutex_.
      lock.unlock();
      callback();
      lock.lock();
      ++ran_;
    }
    return true;
  }
  std::size_t pending() {
    std::lock_guard lock(mutex_);
    return posted_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::function<void()>> posted_;
  std::size_t ran_ = 0;
};

// running counts the calls in progress; any value above one means two calls overlapped.
TEST(CommandWorker, RunsCallsOffTheCallersThreadOneAtATimeInArrivalOrder) {
  FakeMainLoop loop;
  CommandWorker worker(loop.poster());
  const auto caller = std::this_thread::get_id();
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false}, on_caller{false};
  std::vector<std::string> started, answered;
  for (int i = 0; i < 20; ++i) {
    worker.submit(
        [&, i] {
          if (++running > 1) overlapped = true;
          if (std::this_thread::get_id() == caller) on_caller = true;
          started.push_back(std::to_string(i));
          // The short sleep widens the window in which a second call could overlap if calls were
          // not serial.
          std::this_thread::sleep_for(1ms);
          --running;
          return BridgeAnswer::resolve(std::to_string(i));
        },
        [&](BridgeAnswer answer) { answered.push_back(answer.text); });
  }
  // Every call posts exactly one answer, so twenty answers mean every call finished. The vectors
  // are read only after that.
  ASSERT_TRUE(loop.run(20));
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(started, expected);
  EXPECT_EQ(answered, expected);
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(on_caller);
}

// The first call blocks on released, so the second submission arrives while it is still running.
TEST(CommandWorker, ACallMadeWhileOneRunsWaitsForItsAnswer) {
  FakeMainLoop loop;
  CommandWorker worker(loop.poster());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> first_started;
  std::atomic<bool> second_started{false};
  std::vector<std::string> answered;
  worker.submit(
      [&] {
        first_started.set_value();
        released.wait();
        return BridgeAnswer::resolve("first");
      },
      [&](BridgeAnswer a) { answered.push_back(a.text); });
  // Waiting here makes sure the first call is already running before the second is submitted.
  first_started.get_future().wait();
  worker.submit(
      [&] {
        second_started = true;
        return BridgeAnswer::reject("second");
      },
      [&](BridgeAnswer a) { answered.push_back(a.text); });
  // The 20 ms grace gives a wrongly eager worker time to start the second call; nothing posted
  // shows the first answer is also still held back.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(second_started);
  EXPECT_EQ(loop.pending(), 0u);
  release.set_value();
  // Releasing the first call must let both answers through, in submission order.
  ASSERT_TRUE(loop.run(2));
  EXPECT_EQ(answered, (std::vector<std::string>{"first", "second"}));
}

TEST(CommandWorker, FinishLetsTheRunningCallEndAndDropsTheWaitingOnes) {
  FakeMainLoop loop;
  CommandWorker worker(loop.poster());
  std::promise<void> started, finishing;
  std::atomic<bool> first_ended{false}, second_ran{false}, late_ran{false};
  worker.submit(
      [&, finishing_now = finishing.get_future().share()] {
        started.set_value();
        // Still running when finish() begins, however slowly the test thread
        // is scheduled on a loaded machine.
        finishing_now.wait();
        std::this_thread::sleep_for(100ms);
        first_ended = true;
        return BridgeAnswer::resolve("null");
      },
      [](BridgeAnswer) {});
  worker.submit(
      [&] {
        second_ran = true;
        return BridgeAnswer::resolve("null");
      },
      [](BridgeAnswer) {});
  started.get_future().wait();
  // The signal fires just before finish(), so the first call is still in its 100 ms sleep while
  // finish() runs.
  finishing.set_value();
  worker.finish();
  EXPECT_TRUE(first_ended);  // finish() returned only after the running call
  EXPECT_FALSE(second_ran);
  EXPECT_EQ(loop.pending(), 0u);  // nobody is left to take an answer

  // A submission after finish() is expected never to run, and a second finish() must still return.
  worker.submit(
      [&] {
        late_ran = true;
        return BridgeAnswer::resolve("null");
      },
      [](BridgeAnswer) {});
  worker.finish();
  EXPECT_FALSE(late_ran);
}

}  // namespace
}  // namespace kestravon
