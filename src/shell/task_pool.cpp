/*
 * Runs queued work on threads started on demand and kept for reuse until the pool is destroyed.
 */
#include "shell/task_pool.h"

#include <pthread.h>

namespace tavrin::shell {

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void TaskPool::spawn(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  // A notified worker counts as idle until it wakes, so with one idle and two items queued another
  // thread starts.
  if (idle_ < queue_.size() && threads_.size() < max_threads_) {
    threads_.emplace_back([this] { worker(); });
  }
  wake_.notify_one();
}

void TaskPool::worker() {
  pthread_setname_np(pthread_self(), "tavrin-task");
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    // Testing the queue, not stopping_, lets work already queued finish before the destructor's
    // joins return.
    if (queue_.empty()) return;  // stopping
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    lock.lock();
  }
}

}  // namespace tavrin::shell
