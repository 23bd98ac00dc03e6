// Worker threads for task commands and other blocking work. The pool grows
// when every worker is busy, so a task that waits (a dialog, a child process)
// never starves the others.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin::shell {

class TaskPool {
 public:
  explicit TaskPool(std::size_t max_threads = 64) : max_threads_(max_threads) {}
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void spawn(std::function<void()> work);

 private:
  void worker();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  bool stopping_ = false;
};

}  // namespace tavrin::shell
