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

// Asked after `tries_done` tries and `spent` ms on a clock that stands
// still.
TEST(RetryAtOnce, NoPauseWithinTheBoundsOfTriesAndTime) {
  const struct {
    int tries;
    long long retry_time;
    int tries_done;
    long long spent;
    bool again;
  } cases[] = {
      {3, 1000, 1, 0, true},   {3, 1000, 2, 999, true}, {3, 1000, 3, 0, false},
      {1, 1000, 1, 0, false},  {12, 10, 1, 9, true},    {12, 10, 1, 10, false},
      {12, 0, 1, 0, false},  // no time at all: no second try
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tries << " tries, " << c.retry_time << " ms, after " << c.tries_done
                                    << " tries and " << c.spent << " ms");
    const std::chrono::steady_clock::time_point first_try{};
    RetryPolicy policy;
    policy.tries = c.tries;
    policy.retry_time = milliseconds(c.retry_time);
    policy.now = [&] { return first_try + milliseconds(c.spent); };
    std::minstd_rand random(1);
    const Backoff backoff(policy, random);
    const std::optional<milliseconds> wait = backoff.at_once(c.tries_done, first_try);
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
