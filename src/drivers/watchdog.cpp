#include "drivers/watchdog.h"

#include <utility>

namespace kovo {

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    armed_ = false;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Watchdog::arm(Clock::time_point deadline, std::function<void()> on_expiry) {
  {
    std::lock_guard lock(mutex_);
    deadline_ = deadline;
    on_expiry_ = std::move(on_expiry);
    armed_ = true;
    fired_ = false;
    if (!thread_.joinable()) thread_ = std::thread([this] { watch(); });
  }
  changed_.notify_all();
}

bool Watchdog::disarm() {
  std::lock_guard lock(mutex_);
  armed_ = false;
  on_expiry_ = nullptr;
  return fired_;
}

void Watchdog::watch() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || armed_; });
    if (stopping_) return;
    const Clock::time_point deadline = deadline_;
    if (changed_.wait_until(lock, deadline, [&] { return stopping_ || !armed_ || deadline_ != deadline; })) continue;
    // Run under the lock: disarm() waits for it, so the caller learns that
    // its call was interrupted before it looks at what the call returned.
    fired_ = true;
    armed_ = false;
    if (on_expiry_) on_expiry_();
  }
}

}  // namespace kovo
