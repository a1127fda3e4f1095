// A try that failed after its begin goes again at once: within the same
// bounds of tries and time as the pauses, and leaving the pauses where
// they were.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>

#include "cli/retry_policy.h"

namespace kovo::cli {
namespace {

using std::chrono::milliseconds;

TEST(RetryAtOnce, NoPauseWithinTheBoundsOfTriesAndTime) {
  const struct {
    int tries;
    milliseconds retry_time;
    int tries_done;
    bool again;
  } cases[] = {
      {3, std::chrono::hours(1), 1, true},  {3, std::chrono::hours(1), 2, true},
      {3, std::chrono::hours(1), 3, false}, {1, std::chrono::hours(1), 1, false},
      {12, milliseconds(0), 1, false},  // no time at all: no second try
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tries << " tries, " << c.retry_time.count() << " ms, after " << c.tries_done);
    RetryPolicy policy;
    policy.tries = c.tries;
    policy.retry_time = c.retry_time;
    std::minstd_rand random(1);
    const Backoff backoff(policy, random);
    const std::optional<milliseconds> wait = backoff.at_once(c.tries_done, std::chrono::steady_clock::now());
    EXPECT_EQ(wait.has_value(), c.again);
    if (wait) {
      EXPECT_EQ(*wait, milliseconds(0));
    }
  }
}

TEST(RetryAtOnce, ThePausesAfterItStartWhereTheyWere) {
  RetryPolicy policy;
  policy.first_pause = milliseconds(40);
  policy.retry_time = std::chrono::hours(1);
  std::minstd_rand random(3);
  Backoff backoff(policy, random);
  const auto first_try = std::chrono::steady_clock::now();
  ASSERT_EQ(backoff.at_once(1, first_try), milliseconds(0));
  ASSERT_EQ(backoff.at_once(2, first_try), milliseconds(0));
  const std::optional<milliseconds> pause = backoff.next(3, first_try);
  ASSERT_TRUE(pause.has_value());
  EXPECT_GE(*pause, milliseconds(40));
  EXPECT_LE(*pause, milliseconds(60));
}

}  // namespace
}  // namespace kovo::cli
