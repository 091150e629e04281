// The thread the program's commands run on. The core handles one command at a
// time, and a long one (a backup, a comparison, an apply) must not stop the
// window from painting, so the bridge hands every call to one worker thread
// that runs them one after another in arrival order. Each answer goes back
// through `post`, which the shell points at its main loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "shell/bridge_request.h"

namespace kestravon {

class CommandWorker {
 public:
  using Job = std::function<BridgeAnswer()>;
  using Done = std::function<void(BridgeAnswer)>;
  // Runs a callback on the thread that owns the answers; called from the worker.
  using Post = std::function<void(std::function<void()>)>;

  explicit CommandWorker(Post post);
  // finish()
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  // Queues `job` behind every job submitted before it. Its answer reaches
  // `done` through `post`. Ignored once finish() has begun.
  void submit(Job job, Done done);

  // Takes no more jobs, drops the waiting ones (they have not touched a file),
  // and returns when the running one, if any, has ended. Its answer and the
  // dropped jobs' are never delivered. Safe to call more than once.
  void finish();

 private:
  struct Entry {
    Job job;
    Done done;
  };
  void loop();

  Post post_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Entry> waiting_;  // guarded by mutex_
  bool stopping_ = false;      // guarded by mutex_
  std::thread thread_;
};

}  // namespace kestravon
