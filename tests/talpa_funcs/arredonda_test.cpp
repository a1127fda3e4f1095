#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "talpa_funcs/read_number.h"
#include "talpa_funcs/talpa_funcs.h"

namespace kovo {
namespace {

constexpr Separators kPointDecimal{'.', ',', '-', '.'};

struct RoundCase {
  double amount;
  std::int32_t decimals;
  const char* read_back;  // general number text of the scaled amount
  Extended expected;      // i / p as the last step computes it
};

const RoundCase kRoundCases[] = {
    {2.675, 2, "267,5", 268.0L / 100},
    {1.005, 2, "100,5", 101.0L / 100},
    {-2.675, 2, "-267,5", -268.0L / 100},
    {-1.005, 2, "-100,5", -101.0L / 100},
    {0.125, 2, "12,5", 13.0L / 100},
    {2.674999, 2, "267,4999", 267.0L / 100},
    {8.345, 2, "834,5", 835.0L / 100},
    {2.5, 0, "2,5", 3},
    {-2.5, 0, "-2,5", -3},
    {0.4999999999999999, 0, "0,5", 1},
    {-0.4999, 0, "-0,4999", 0},
    {-0.004, 2, "-0,4", 0},
    {0, 2, "0", 0},
    {1234.5, -2, "12,345", 12.0L / (1.0L / 100)},
    {-1250, -2, "-12,5", -13.0L / (1.0L / 100)},
    {1e300, 2, "1E302", 1E302L / 100},
    {1e-300, 2, "1E-298", 0},
    {123456789012.345, 2, "12345678901234,5", 12345678901235.0L / 100},
};

TEST(Arredonda, RoundsHalfAwayFromZeroOnFifteenDigits) {
  for (const RoundCase& c : kRoundCases) {
    Extended p = 1;
    for (int i = 0; i < (c.decimals < 0 ? -c.decimals : c.decimals); ++i) p *= 10;
    if (c.decimals < 0) p = 1 / p;
    EXPECT_EQ(general_number_text(static_cast<Extended>(c.amount) * p), c.read_back) << c.amount;
    EXPECT_EQ(arredonda(c.amount, c.decimals), c.expected) << c.amount << " " << c.decimals;
  }
}

TEST(Arredonda, ReadsBackUnderTheSameSeparators) {
  for (const RoundCase& c : kRoundCases) {
    EXPECT_EQ(arredonda(c.amount, c.decimals, kPointDecimal), c.expected) << c.amount;
  }
}

// The rule itself, step by step: the scaled amount's general number text
// read back, its integer part, and half away from zero on its fraction.
Extended rounded_through_text(Extended amount, std::int32_t decimals) {
  Extended p = 1;
  for (int i = 0; i < (decimals < 0 ? -decimals : decimals); ++i) p *= 10;
  if (decimals < 0) p = 1 / p;
  Extended read_back = 0;
  EXPECT_TRUE(detail::read_general_number(general_number_text(amount * p), kBrazilian, &read_back));
  Extended i = std::trunc(read_back);
  const Extended f = read_back - i;
  if (f >= 0.5L) i += 1;
  if (f <= -0.5L) i -= 1;
  return i / p;
}

// Amounts as the operations round them (a rate of a base, a difference of
// amounts, cents and mills near a half), of either sign, to 0 to 4 places.
TEST(Arredonda, AgreesWithRoundingTheScaledAmountsText) {
  std::mt19937_64 rng(45358);
  const auto uniform = [&](std::uint64_t n) { return static_cast<double>(rng() % n); };
  int differences = 0;
  for (int n = 0; n < 200'000; ++n) {
    Extended amount;
    switch (n % 4) {
      case 0:  // a rate of a base
        amount = static_cast<Extended>(uniform(2000) / 100) / 100 * static_cast<Extended>(uniform(10'000'000) / 100);
        break;
      case 1:  // a difference of amounts, stored as a double
        amount = static_cast<double>(uniform(100'000'000) / 100 - uniform(1'000'000) / 100);
        break;
      case 2:  // halves and their neighbours
        amount = std::nextafter(static_cast<double>((uniform(1'000'000) * 10 + 5) / 1000),
                                (rng() & 1) != 0 ? 0.0 : 1e9);
        break;
      default:  // any short decimal
        amount = static_cast<double>(uniform(1'000'000'000'000)) / std::pow(10.0, static_cast<int>(uniform(12)));
    }
    if ((rng() & 1) != 0) amount = -amount;
    const auto decimals = static_cast<std::int32_t>(rng() % 5);
    const Extended expected = rounded_through_text(amount, decimals);
    const Extended got = arredonda(amount, decimals);
    if (got != expected || std::signbit(got) != std::signbit(expected)) {
      if (++differences <= 10) {
        ADD_FAILURE() << general_number_text(amount) << " to " << decimals << " places: "
                      << general_number_text(got) << ", expected " << general_number_text(expected);
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(Arredonda, NegligibleUnitsRoundEverythingToZero) {
  // 10^-5000 is below the smallest extended value; the amount rounds to 0
  // (not to 0 / 0).
  for (const Extended amount : {Extended{123}, -std::numeric_limits<Extended>::max(), Extended{0}}) {
    EXPECT_EQ(arredonda(amount, -5000), 0) << amount;
    EXPECT_EQ(arredonda(amount, std::numeric_limits<std::int32_t>::min()), 0) << amount;
  }
}

TEST(Arredonda, NonFiniteProductsAreConversionErrors) {
  const Extended inf = std::numeric_limits<Extended>::infinity();
  const struct {
    Extended amount;
    std::int32_t decimals;
    const char* message;
  } cases[] = {
      {inf, 2, "'INF' is not a valid floating point value"},
      {-inf, 2, "'-INF' is not a valid floating point value"},
      {std::numeric_limits<Extended>::quiet_NaN(), 2, "'NAN' is not a valid floating point value"},
      {-std::numeric_limits<Extended>::quiet_NaN(), 0, "'NAN' is not a valid floating point value"},
      // 10^5000 overflows: the product is infinite, or NaN for zero.
      {1, 5000, "'INF' is not a valid floating point value"},
      {0, 5000, "'NAN' is not a valid floating point value"},
      {std::numeric_limits<Extended>::max(), 2, "'INF' is not a valid floating point value"},
  };
  for (const auto& c : cases) {
    try {
      arredonda(c.amount, c.decimals);
      ADD_FAILURE() << c.message << ": no error";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace kovo
