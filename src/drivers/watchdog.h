// A thread that acts when a call outlasts its deadline: a client library
// whose calls cannot be given a time limit of their own is interrupted
// from it (Firebird's fb_cancel_operation).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kovo {

class Watchdog {
 public:
  using Clock = std::chrono::steady_clock;

  Watchdog() = default;
  // Stops the thread; an armed action no longer runs.
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // `on_expiry` runs on the watchdog's thread if disarm() has not come by
  // `deadline`. The thread starts at the first arm.
  void arm(Clock::time_point deadline, std::function<void()> on_expiry);
  // Ends the watch; true when the action ran (it has then finished).
  bool disarm();

 private:
  void watch();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  bool armed_ = false;
  bool fired_ = false;
  bool stopping_ = false;
  Clock::time_point deadline_{};
  std::function<void()> on_expiry_;
};

}  // namespace kovo
