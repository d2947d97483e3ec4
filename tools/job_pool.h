#pragma once
// Independent pieces of work (one PNG each) done on the host's other cores. Jobs start
// in the order given; the queue is short, so a caller that gives faster than the workers
// finish waits. The first job to fail stops the pool, and its exception comes back to
// the caller at the next submit() or at wait().
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tools {

class job_pool {
 public:
  // workers: 0 for one per core.
  explicit job_pool(int workers = 0);
  job_pool(const job_pool&) = delete;
  job_pool& operator=(const job_pool&) = delete;
  // Drops the jobs not yet started and waits for the running ones.
  ~job_pool();

  void submit(std::function<void()> job);
  // Waits until every job given has run; rethrows the first failure.
  void wait();

  int workers() const { return static_cast<int>(threads.size()); }

 private:
  void work();
  void stop();
  void rethrow_failure();

  std::mutex mutex;
  std::condition_variable job_ready, room_or_idle;
  std::deque<std::function<void()>> queue;
  std::size_t running = 0, capacity;
  bool stopping = false;
  std::exception_ptr failure;
  std::vector<std::thread> threads;
};

// The cores of the host, at least 1.
int host_cores();

}  // namespace tools
