/*
 * Runs a callable on a pthread with a chosen stack size. Name, callable and thread handle live in
 * a heap Impl whose address the new thread receives, so the destructor joins before that memory is
 * freed.
 */
#include "platform/named_thread.h"

#include <pthread.h>

#include <cstring>
#include <stdexcept>

namespace tavrin::platform {

struct NamedThread::Impl {
  pthread_t thread{};
  bool joinable = false;
  std::string name;
  std::function<void()> work;
};

namespace {
void* thread_main(void* raw) {
  auto* impl = static_cast<NamedThread::Impl*>(raw);
  // Linux allows 16 bytes including the terminating zero; a longer name would be refused with
  // ERANGE.
  pthread_setname_np(pthread_self(), impl->name.substr(0, 15).c_str());
  impl->work();
  return nullptr;
}
}  // namespace

NamedThread::NamedThread(const std::string& name, std::size_t stack_bytes, std::function<void()> work)
    : impl_(std::make_unique<Impl>()) {
  impl_->name = name;
  impl_->work = std::move(work);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  if (error == 0) error = pthread_create(&impl_->thread, &attributes, thread_main, impl_.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    throw std::runtime_error("unable to create thread with " + std::to_string(stack_bytes / (1024 * 1024)) +
                             "MiB stack: " + std::strerror(error));
  }
  impl_->joinable = true;
}

void NamedThread::join() {
  if (impl_->joinable) {
    pthread_join(impl_->thread, nullptr);
    // A thread may be joined only once; clearing the flag makes the destructor's join do nothing
    // after an explicit one.
    impl_->joinable = false;
  }
}

NamedThread::~NamedThread() { join(); }

}  // namespace tavrin::platform
