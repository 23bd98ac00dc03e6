// Update operations: one at a time (tried without waiting) and the pending
// update with its ticket.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace tavrin::updates {

struct PendingUpdate {
  std::string ticket;
  std::string version;
};

struct DesktopUpdates {
  std::mutex permit;  // try_lock only: a second operation is refused, not queued
  std::mutex mutex;
  std::optional<PendingUpdate> pending;
};

}  // namespace tavrin::updates
