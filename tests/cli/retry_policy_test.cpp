// The retry policy's bounds, on its own clock and a seeded random source:
// how many tries, how long, how long each pause and how much of it is
// random, and when a run on a database that stays locked stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "cli/retry_policy.h"

namespace kovo::cli {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A clock that stands still until the test moves it.
struct StillClock {
  Clock::time_point at{};
  std::function<Clock::time_point()> reader() {
    return [this] { return at; };
  }
};

// Each pause stays between its base and half as much again, the base
// doubling from the first pause up to the longest (never below the first).
TEST(RetryPolicy, EachPauseIsItsBasePlusUpToHalfOfIt) {
  const struct {
    long long first, longest;
    std::vector<long long> bases;  // of the 11 pauses of 12 tries
  } cases[] = {
      {50, 2000, {50, 100, 200, 400, 800, 1600, 2000, 2000, 2000, 2000, 2000}},
      {3, 12, {3, 6, 12, 12, 12, 12, 12, 12, 12, 12, 12}},
      {50, 10, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50}},
      {1, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " to " << c.longest);
    // Many documents, so that each pause's random part takes many values.
    std::vector<long long> lowest(c.bases.size(), -1), highest(c.bases.size(), -1);
    std::minstd_rand random(2024);
    for (int document = 0; document < 300; ++document) {
      StillClock clock;
      RetryPolicy policy;
      policy.first_pause = milliseconds(c.first);
      policy.longest_pause = milliseconds(c.longest);
      policy.retry_time = std::chrono::hours(1);
      policy.now = clock.reader();
      Backoff backoff(policy, random);
      const Clock::time_point first_try = clock.at;
      std::size_t pauses = 0;
      for (int tries = 1;; ++tries) {
        const std::optional<milliseconds> wait = backoff.next(tries, first_try);
        if (!wait) break;
        ASSERT_LT(pauses, c.bases.size());
        const long long base = c.bases[pauses];
        const long long random_part = wait->count() - base;
        ASSERT_GE(random_part, 0) << "pause " << pauses;
        ASSERT_LE(random_part, base / 2) << "pause " << pauses;
        if (lowest[pauses] < 0 || random_part < lowest[pauses]) lowest[pauses] = random_part;
        if (random_part > highest[pauses]) highest[pauses] = random_part;
        clock.at += *wait;
        ++pauses;
      }
      ASSERT_EQ(pauses, c.bases.size()) << "12 tries have 11 pauses";
    }
    // The random part reaches both ends of its room, where 300 draws
    // cover a room that small.
    for (std::size_t i = 0; i < c.bases.size(); ++i) {
      if (c.bases[i] / 2 >= 32) continue;
      EXPECT_EQ(lowest[i], 0) << "pause " << i;
      EXPECT_EQ(highest[i], c.bases[i] / 2) << "pause " << i;
    }
  }
}

// An odd first pause: half of it rounds down.
TEST(RetryPolicy, TheRandomPartOfAnOddPauseRoundsDown) {
  std::minstd_rand random(7);
  long long highest = 0;
  for (int document = 0; document < 300; ++document) {
    RetryPolicy policy;
    policy.first_pause = milliseconds(51);
    Backoff backoff(policy, random);
    highest = std::max(highest, static_cast<long long>(backoff.next(1, policy.time())->count()));
  }
  EXPECT_EQ(highest, 51 + 25);
}

// The tries and the time of one document, each bound at its step: with
// pauses of exactly 1 ms, asked after `tries` tries and `spent` ms, for a
// pause (after a busy begin) and for a try at once (after a busy call).
TEST(RetryPolicy, TriesAndTimeEndAtTheirBound) {
  const struct {
    int tries;
    long long retry_time;
    int tries_done;
    long long spent;
    bool pause;
    bool at_once;
  } cases[] = {
      {3, 1000, 2, 0, true, true},     // one try left
      {3, 1000, 3, 0, false, false},   // all three done
      {1, 1000, 1, 0, false, false},
      {12, 10, 1, 8, true, true},      // the pause ends at 9 ms, before the bound
      {12, 10, 1, 9, false, true},     // it would end at the bound; at once starts before it
      {12, 10, 1, 10, false, false},
      {12, 0, 1, 0, false, false},     // no time at all: no second try
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tries << " tries, " << c.retry_time << " ms, after " << c.tries_done
                                    << " tries and " << c.spent << " ms");
    StillClock clock;
    RetryPolicy policy;
    policy.tries = c.tries;
    policy.retry_time = milliseconds(c.retry_time);
    policy.first_pause = milliseconds(1);
    policy.longest_pause = milliseconds(1);
    policy.now = clock.reader();
    std::minstd_rand random(1);
    Backoff backoff(policy, random);
    const Clock::time_point first_try = clock.at;
    clock.at += milliseconds(c.spent);
    const std::optional<milliseconds> now = backoff.at_once(c.tries_done, first_try);
    EXPECT_EQ(now.has_value(), c.at_once);
    if (now) {
      EXPECT_EQ(*now, milliseconds(0));
    }
    const std::optional<milliseconds> wait = backoff.next(c.tries_done, first_try);
    EXPECT_EQ(wait.has_value(), c.pause);
    if (wait) {
      EXPECT_EQ(*wait, milliseconds(1));
    }
  }
}

// Documents in a row that failed busy after all their tries: the run stops
// at the bound's document, a document that got through starts the count
// again, and a bound of 0 never stops.
TEST(RetryPolicy, ALockedStreakStopsTheRunAtItsBound) {
  const struct {
    int limit;
    std::vector<bool> failed_busy;
    int stops_after;  // the document (from 0) after which the run stops; -1: never
  } cases[] = {
      {3, {true, true, false, true, true, true, true}, 5},
      {3, {true, true, false, true, true, false}, -1},
      {1, {false, false, true}, 2},
      {2, {true, false, true, false, true}, -1},
      {0, {true, true, true, true}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bound " << c.limit);
    LockedStreak streak(c.limit);
    int stopped = -1;
    for (std::size_t i = 0; i < c.failed_busy.size() && stopped < 0; ++i) {
      if (streak.after(c.failed_busy[i])) stopped = static_cast<int>(i);
    }
    EXPECT_EQ(stopped, c.stops_after);
  }
}

}  // namespace
}  // namespace kovo::cli
