// Rates as the tool prints them for its Brazilian users.
#include <gtest/gtest.h>

#include <limits>

#include "cli/percent_text.h"

namespace kovo::cli {
namespace {

TEST(PercentText, BrazilianPercentagesWithTwoDecimalsAtLeast) {
  const struct {
    double rate;
    const char* shown;
  } cases[] = {
      {2.5, "2,50%"},       {2.56, "2,56%"},         {3, "3,00%"},
      {0, "0,00%"},         {-0.0, "0,00%"},         {0.65, "0,65%"},
      {1234.5, "1.234,50%"}, {1e6, "1.000.000,00%"}, {1e-7, "0,0000001%"},
      {0.125, "0,125%"},    {-1.5, "-1,50%"},        {100, "100,00%"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_text(c.rate), c.shown) << c.rate;
}

}  // namespace
}  // namespace kovo::cli
