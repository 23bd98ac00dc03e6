// A racer for confinement tests: a thread of the same user that exchanges
// two names (renameat2 with RENAME_EXCHANGE) in a tight loop while the
// operations under test run.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace tavrin::testing {

// Exchanges two names over and over until stopped; an odd count of
// exchanges is made even at the end, so both names end where they started.
class Racer {
 public:
  Racer(std::string first, std::string second) : first_(std::move(first)), second_(std::move(second)) {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        if (exchange() == 0) ++swaps_;
      }
    });
  }
  ~Racer() { stop(); }
  void stop() {
    if (stop_.exchange(true)) return;
    thread_.join();
    if (swaps_ % 2 == 1 && exchange() == 0) ++swaps_;
  }
  long swaps() const { return swaps_; }

 private:
  int exchange() {
    return static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, first_.c_str(), AT_FDCWD, second_.c_str(), 2u /* RENAME_EXCHANGE */));
  }
  std::string first_, second_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

}  // namespace tavrin::testing
