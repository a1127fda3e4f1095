// The progress bar's pace: documents per second and the time left at that
// pace, in the tool's own digits.
#include <gtest/gtest.h>

#include <chrono>

#include "cli/console.h"

namespace kovo::cli {
namespace {

using std::chrono::milliseconds;

TEST(Progress, ShowsTheRateAndTheTimeLeft) {
  const struct {
    std::int64_t done;
    std::int64_t total;
    milliseconds elapsed;
    const char* text;
  } cases[] = {
      {300, 1000, milliseconds(7229), "41.4/s  0:16 left"},
      {1, 100000, milliseconds(2000), "0.5/s  55:33:18 left"},
      {50, 100, milliseconds(0), "50000.0/s  0:00 left"},  // no time yet: counted as one millisecond
      {1000, 1000, milliseconds(10000), "100.0/s"},        // done: nothing left to tell
      {0, 10, milliseconds(500), "0.0/s"},                 // no pace yet
  };
  for (const auto& c : cases) EXPECT_EQ(pace_text(c.done, c.total, c.elapsed), c.text) << c.done;
}

}  // namespace
}  // namespace kovo::cli
