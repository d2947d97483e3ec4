/*
 * Runs jobs on a fixed set of threads that take them from the front of one bounded queue. Workers
 * sleep on job_ready; callers sleep on room_or_idle, in submit() until there is room or a failure,
 * in wait() until nothing is queued or running. One mutex guards the queue, the running count, the
 * stop flag and the first failure.
 */
#include "tools/job_pool.h"

namespace tools {

int host_cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

job_pool::job_pool(int workers) {
  const int count = workers > 0 ? workers : host_cores();
  capacity = 2 * static_cast<std::size_t>(count);
  threads.reserve(count);
  try {
    for (int i = 0; i < count; ++i) threads.emplace_back([this] { work(); });
  } catch (...) {
    stop();
    throw;
  }
}

job_pool::~job_pool() { stop(); }

void job_pool::stop() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
    queue.clear();
  }
  job_ready.notify_all();
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
  threads.clear();
}

void job_pool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex);
      job_ready.wait(lock, [this] { return stopping || !queue.empty(); });
      if (stopping) return;
      job = std::move(queue.front());
      queue.pop_front();
      // Counted under the same lock as the pop, so wait() cannot see an empty queue while this job
      // is uncounted.
      ++running;
    }
    room_or_idle.notify_all();
    std::exception_ptr failed;
    try {
      job();
    } catch (...) {
      failed = std::current_exception();
    }
    {
      std::lock_guard lock(mutex);
      --running;
      if (failed && !failure) {
        failure = failed;
        queue.clear();
      }
    }
    room_or_idle.notify_all();
  }
}

// The caller holds the mutex. Clearing failure first means the exception is delivered once and the
// pool takes jobs again afterwards.
void job_pool::rethrow_failure() {
  if (!failure) return;
  std::exception_ptr f = failure;
  failure = nullptr;
  std::rethrow_exception(f);
}

void job_pool::submit(std::function<void()> job) {
  std::unique_lock lock(mutex);
  room_or_idle.wait(lock, [this] { return failure || queue.size() < capacity; });
  rethrow_failure();
  queue.push_back(std::move(job));
  lock.unlock();
  job_ready.notify_one();
}

void job_pool::wait() {
  std::unique_lock lock(mutex);
  room_or_idle.wait(lock, [this] { return queue.empty() && running == 0; });
  rethrow_failure();
}

}  // namespace tools
