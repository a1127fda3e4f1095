// How the tool retries a document that failed on other writers' work (a
// lock, a conflicting update, a counter another registration moved), and
// when it gives up on a database that stays locked.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>

namespace kovo::cli {

// A busy document is rolled back and tried again whole, up to `tries`
// times in all, and no try starts once `retry_time` has passed since its
// first began: the last try may then still wait one lock wait. A try that
// failed after its begin goes again at once (see Backoff); after a busy
// begin the pause is `first_pause`, doubling up to `longest_pause`, plus up
// to half as much again at random, so that writers that collided do not
// collide again in step.
struct RetryPolicy {
  int tries = 12;
  std::chrono::milliseconds retry_time{30000};
  std::chrono::milliseconds first_pause{50};
  std::chrono::milliseconds longest_pause{2000};
  // The run stops once this many documents in a row failed busy after all
  // their tries: the database is locked for good, and every document left
  // would wait as long. 0: never.
  int locked_documents = 3;
  // How to wait; null sleeps. The tests put their own here.
  std::function<void(std::chrono::milliseconds)> pause;
  // The clock the retry time is measured on; null reads the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;

  std::chrono::steady_clock::time_point time() const { return now ? now() : std::chrono::steady_clock::now(); }
};

// The pauses of one document's retries. A try that failed busy at its
// begin (the lock wait ran out, the other writer still holding) pauses; a
// try that failed busy after it began (a call or the commit waited for the
// other writer and then met what it committed) goes again at once, the
// counter being free now: each within the same bounds of tries and time.
class Backoff {
 public:
  Backoff(const RetryPolicy& policy, std::minstd_rand& random);

  // The pause before the next try, after `tries` tries that began at
  // `first_try`; none when the document has had its tries or its time.
  std::optional<std::chrono::milliseconds> next(int tries, std::chrono::steady_clock::time_point first_try);
  // No pause, where the bounds allow another try; the next pause stays as
  // it was.
  std::optional<std::chrono::milliseconds> at_once(int tries, std::chrono::steady_clock::time_point first_try) const;

 private:
  const RetryPolicy& policy_;
  std::minstd_rand& random_;
  std::chrono::milliseconds base_;
};

// Counts the documents in a row that failed busy after all their tries.
class LockedStreak {
 public:
  explicit LockedStreak(int limit) : limit_(limit) {}
  // After each document: true when the run must stop.
  bool after(bool failed_busy) {
    streak_ = failed_busy ? streak_ + 1 : 0;
    return limit_ > 0 && streak_ >= limit_;
  }
  int streak() const { return streak_; }

 private:
  int limit_;
  int streak_ = 0;
};

}  // namespace kovo::cli
