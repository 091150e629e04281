// Runs independent pieces of work on a few threads at once: the machine's
// cores, at most 8. The threads live only for one call, so nothing runs (or
// waits) between calls.
#pragma once

#include <cstddef>
#include <functional>

namespace kestravon {

// How many threads parallel_for uses for count pieces of work.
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

}  // namespace kestravon
