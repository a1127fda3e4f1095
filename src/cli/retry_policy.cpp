#include "cli/retry_policy.h"

#include <algorithm>

namespace kovo::cli {

Backoff::Backoff(const RetryPolicy& policy, std::minstd_rand& random)
    : policy_(policy), random_(random), base_(policy.first_pause) {}

std::optional<std::chrono::milliseconds> Backoff::next(int tries, std::chrono::steady_clock::time_point first_try) {
  if (tries >= policy_.tries) return std::nullopt;
  const auto jitter = std::uniform_int_distribution<long long>(0, base_.count() / 2)(random_);
  const std::chrono::milliseconds wait = base_ + std::chrono::milliseconds(jitter);
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(policy_.time() - first_try);
  if (spent + wait >= policy_.retry_time) return std::nullopt;
  base_ = std::min(base_ * 2, std::max(policy_.longest_pause, policy_.first_pause));
  return wait;
}

std::optional<std::chrono::milliseconds> Backoff::at_once(int tries,
                                                          std::chrono::steady_clock::time_point first_try) const {
  if (tries >= policy_.tries || policy_.time() - first_try >= policy_.retry_time) return std::nullopt;
  return std::chrono::milliseconds(0);
}

}  // namespace kovo::cli
