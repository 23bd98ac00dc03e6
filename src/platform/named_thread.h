// Threads with a name and a chosen stack size.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tavrin::platform {

class NamedThread {
 public:
  // Throws std::runtime_error("unable to create thread with <N>MiB stack: <reason>").
  NamedThread(const std::string& name, std::size_t stack_bytes, std::function<void()> work);
  ~NamedThread();
  NamedThread(const NamedThread&) = delete;
  NamedThread& operator=(const NamedThread&) = delete;
  void join();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin::platform
