/*
 * Runs submitted jobs one at a time on a single thread, started by the constructor, and hands each
 * answer to post; mutex_ guards the queue and the stopping flag that submit, finish and loop
 * share.
 */
#include "shell/command_worker.h"

#include <utility>

namespace kestravon {

// thread_ is declared after every other member, so the queue, lock and post_ are built before loop
// starts.
CommandWorker::CommandWorker(Post post) : post_(std::move(post)), thread_([this] { loop(); }) {}

CommandWorker::~CommandWorker() { finish(); }

void CommandWorker::submit(Job job, Done done) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    waiting_.push_back({std::move(job), std::move(done)});
  }
  wake_.notify_one();
}

void CommandWorker::finish() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void CommandWorker::loop() {
  for (;;) {
    Entry entry;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      // Stopping wins even when jobs are still queued, though finish has cleared them by then.
      if (stopping_) return;
      entry = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // The job runs without the lock held, so submit and finish are not blocked while it works.
    BridgeAnswer answer = entry.job();
    {
      // Past finish() nobody is left to take the answer.
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    post_([done = std::move(entry.done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
  }
}

}  // namespace kestravon
